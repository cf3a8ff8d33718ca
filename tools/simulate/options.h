// The simulator's command line.
#pragma once

#include <cstdint>
#include <string>

struct SimOptions {
    long units = 500;             // level-2 units
    double records_R = 7.0;       // mean kind-R records per unit (units without any included)
    double records_C = 7.0;       // the same for kind C
    double no_records = 0.02;     // share of units that get no record of a kind
    double missing_2 = 0.15;      // share of missing level-2 outcomes
    double missing_R = 0.15;      // ... of kind-R outcomes
    double missing_C = 0.15;      // ... of kind-C outcomes
    std::uint64_t seed = 1;
    bool init_true = false;       // initial values: true values instead of the neutral start
    std::string true_values;      // file of true values; empty: the profile's defaults
    std::string out;              // output folder
    bool help = false;
    bool version = false;         // --version: print the program's name and version
};

// Parses argv; a bad option ends the program with a message and status 1.
SimOptions parse_options(int argc, char** argv);

// The text printed by --help.
std::string help_text();

// The line printed by --version: the program's name and the project's version.
std::string version_text();
