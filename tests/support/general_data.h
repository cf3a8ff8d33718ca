// Data simulated from the general model (several outcomes per unit and per
// record, no level-2 outcome, one kind of record), as the arrays of the
// library's tables, with the parameters they were drawn with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/array_input.h"
#include "profile/runtime_dims.h"

namespace mlfs {

// The parameters in the layout of the model: alpha, v2 (d2 x d2), sgRR
// (nYR x nYR) and sgCC (nYC x nYC), row-major.
struct GeneralParams {
    std::vector<double> alpha, v2, sgRR, sgCC;
};

struct GeneralTables {
    std::vector<int> id2;
    std::vector<double> y2, w;  // J x nY2, J x nW2
    struct Kind {
        int n = 0;
        std::vector<int> id;
        std::vector<double> y, z, d;  // n x nY, n x nZ, n x nD; NaN for a missing outcome
    } kind[2];
    Level2Arrays level2() const;
    Level1Arrays level1(int t) const;
};

// Parameters of a reasonable model of the shape: v2 and the level-1
// covariances correlated but well inside the space.
GeneralParams example_params(const RuntimeDims& dm, std::uint64_t seed);

// J units, each with 1 to max_records records of each kind; each outcome
// missing with probability `missing`, and every fourth record of a unit
// wholly missing when `missing` is above 0.
GeneralTables simulate_general(const RuntimeDims& dm, const GeneralParams& p, int J,
                               int max_records, double missing, std::uint64_t seed);

// Writes the tables as the three data files (missing outcomes as '.',
// numbers with 17 significant digits) and the parameters as the
// initial-value file <name>.init.
void write_general_files(const RuntimeDims& dm, const GeneralTables& t, const std::string& dir,
                         const std::string& file_L2, const std::string& file_L1R,
                         const std::string& file_L1C);
void write_general_init(const RuntimeDims& dm, const GeneralParams& p, const std::string& file);

}  // namespace mlfs
