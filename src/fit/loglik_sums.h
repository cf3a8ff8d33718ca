// The log-likelihood of the whole store at given parameter values, with its
// gradient and Hessian (and the sum of the units' score outer products), in
// closed form from each unit's dense covariance (cluster/general_hessian),
// for the first model and the general one. The units are summed in blocks
// fixed by their number alone; a block's units are added in list order
// from 0.0 on whichever thread runs it, and the blocks' sums in block
// order, so every number is the same on any number of threads.
#pragma once

#include <vector>

#include "cluster/general_hessian.h"
#include "fit/worker_pool.h"

namespace mlfs {

struct LoglikSums {
    double f = 0.0;
    std::vector<double> g;  // npar
    std::vector<double> H;  // npar x npar, symmetric
    std::vector<double> B;  // npar x npar, symmetric: sum of s s' (with outer)
};

// Fills sums at pt. Returns -1, or the list position of the first unit
// whose covariance is not positive definite (the sums are then not
// formed).
long sum_loglik(const Dims& dm, const UnitStore& store, WorkerPool& pool, const GeneralPoint& pt,
                bool outer, LoglikSums& sums);

// pt from theta (alpha, then the distinct elements of v2, sgRR and sgCC,
// each row by row along the upper triangle).
GeneralPoint point_of_theta(const Dims& dm, const double* theta);

}  // namespace mlfs
