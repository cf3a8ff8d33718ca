// What a unit's records with every outcome observed tell about its
// coefficients under any parameters: per unit and kind, with x = (1, z),
// the sums over those records (in store order) of x x', x y' and x d'. The
// draws of b need them in every imputation; formed once, they spare each
// imputation the pass over those records. The units' other records are
// kept together beside them.
#pragma once

#include <vector>

#include "data/unit_store.h"
#include "fit/worker_pool.h"
#include "profile/dims.h"

namespace mlfs {

struct UnitSums {
    int zq[2] = {1, 1}, nY[2] = {1, 1}, nD[2] = {0, 0};
    int width[2] = {0, 0};          // zq*zq (x x') + zq*nY (x y') + zq*nD (x d') per unit
    std::vector<double> sums[2];    // J x width, list order
    std::vector<int> count[2];      // the records summed, per unit
    // The other records (some outcome missing), copied one after the other
    // in store order (the kind's stride each), so that every imputation
    // reads them in one sweep: per unit where its copies start (J + 1
    // entries), and per copy its store position and mask.
    int stride[2] = {1, 1};
    std::vector<double> incomplete[2];
    std::vector<int> first_incomplete[2];
    std::vector<int> incomplete_at[2];
    std::vector<unsigned> incomplete_mask[2];
};

UnitSums unit_sums(const Dims& dm, const UnitStore& store, WorkerPool& pool);

}  // namespace mlfs
