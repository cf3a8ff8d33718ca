// Writes a simulated data set and an initial-value file for this build's
// profile into a folder; regenerate.sh uses it to remake the inputs of the
// whole-run fixtures.
//   write_simulated_inputs <dir> <units> <min records> <max records> <seed>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/simulated_data.h"

using namespace mlfs;

namespace {

// A start in which every value differs from its neighbours, so that the first
// pass block shows where each number of the file went.
ModelValues distinct_start() {
    ModelValues v{};
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) v.v2[i * d2 + k] = i == k ? 0.9 - 0.05 * i : 0.05;
    for (int k = 0; k < nalpha; ++k) v.alpha[k] = 0.01 * (k % 7) - 0.02;
    v.sgRR = 1.5;
    v.sgCC = 0.5;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <dir> <units> <min records> <max records> <seed>\n",
                     argv[0]);
        return 2;
    }
    DataShape shape{};
    shape.units = std::atoi(argv[2]);
    shape.min_records = std::atoi(argv[3]);
    shape.max_records = std::atoi(argv[4]);
    shape.p_missing_l2 = 0.1;
    shape.p_missing_l1 = 0.1;
    shape.no_records_every = 17;
    shape.only_C_every = 13;
    shape.seed = std::strtoull(argv[5], nullptr, 10);
    write_inputs(argv[1], simulate(shape, true_values()), init_text(distinct_start()));
    return 0;
}
