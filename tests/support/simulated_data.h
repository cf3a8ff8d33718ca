// Data sets drawn from the model with known parameter values, for the tests
// that run the whole program: the same stream of pseudo-random numbers on
// every platform, so a data set is fixed by its shape and seed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "profile/model_profile.h"

using namespace mlfs;

// Parameter values in the layout of the initial-value file.
struct ModelValues {
    double v2[d2 * d2];  // row by row: kind-R coefficients, kind-C coefficients, level-2 outcome
    double alpha[nalpha];
    double sgRR, sgCC;
};

// The values that the data sets are drawn from: a v2 with correlations
// between all three blocks, alpha of moderate size, level-1 variances near 1.
ModelValues true_values();

// v2 = identity, alpha = 0, sgRR = sgCC = 1.
ModelValues neutral_values();

struct DataShape {
    int units;
    int min_records, max_records;  // per unit and kind, drawn uniformly
    double p_missing_l2, p_missing_l1;
    int no_records_every;          // every n-th unit has no level-1 record (0: none)
    int only_C_every;              // every n-th unit has only kind-C records (0: none)
    std::uint64_t seed;
};

struct DataFiles {
    std::string l2, l1r, l1c;  // the three data files, one record per line
};

// Draws every unit's level-2 vector from N(0, v2) and its records' errors
// from N(0, sgRR) and N(0, sgCC); missing values are written as the marks
// NA, ".", "-", "?", "*" in turn. Kind-R and kind-C records of all units are
// interleaved in their files.
DataFiles simulate(const DataShape& shape, const ModelValues& values);

// The initial-value file: one row of v2 per line, then one number per line.
std::string init_text(const ModelValues& values);

// Writes the three data files and the initial-value file of the profile into dir.
void write_inputs(const std::filesystem::path& dir, const DataFiles& data,
                  const std::string& init);
