// A small, valid data set for this build's profile, held as the tokens of
// every record so that a test can break one token before writing it out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

using Tokens = std::vector<std::string>;

struct DataSet {
    std::vector<Tokens> l2;   // ID, outcome, nW2 covariates
    std::vector<Tokens> l1r;  // ID, outcome, nZR z-covariates, nDR d-covariates
    std::vector<Tokens> l1c;  // ID, outcome, nZC z-covariates, nDC d-covariates
    std::string init;         // v2 = identity, alpha = 0, sgRR = sgCC = 1
};

// `units` level-2 units with IDs 101, 102, ..., simulated from the model with
// deterministic pseudo-random numbers. Some level-2 and level-1 outcomes are
// missing (marks NA, ".", "?", "*", "-"); the unit with ID 106 has no level-1
// records and the unit with ID 107 has only missing kind-C records. The
// level-1 files interleave the units' records.
DataSet make_data_set(int units = 150);

// Writes the four input files of the profile into `dir`, one record per line.
void write_data_set(const DataSet& data, const std::filesystem::path& dir);

// Whether an outcome token of make_data_set is a missing mark.
bool is_missing_mark(const std::string& token);

// The seven output files opened at start-up, in their order of creation.
std::vector<std::string> run_output_files();
// The three per-unit result files.
std::vector<std::string> result_files();
