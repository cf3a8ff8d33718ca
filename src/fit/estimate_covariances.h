// The observed-information covariance of the estimates (the inverse of the
// negative Hessian of the log-likelihood at the final estimates) and the
// robust sandwich H^-1 B H^-1, in the layout of S2I, from every unit of the
// store in list order.
#pragma once

#include <string>
#include <vector>

#include "cluster/parameter_set.h"
#include "data/unit_store.h"

namespace mlfs {

// Returns "", or why the two cannot be formed (a phrase, no full stop):
// v2's rank (cluster/cholesky_scale.h) is below d2, or the negative Hessian
// is not positive definite; observed and robust (npar x npar) are left
// empty then.
std::string estimate_covariances(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                                 std::vector<double>& observed, std::vector<double>& robust);

}  // namespace mlfs
