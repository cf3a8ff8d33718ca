// The covariance of the fixed effects with the covariances held at their
// estimates: the inverse of the alpha block of the observed information,
// sum_j X_j' V_j^-1 X_j over the units' observed outcomes for the normal
// model. It is what a fit with the variance parameters known would give,
// and smaller than the alpha block of the full inverse (estimate_covariances.h)
// whenever the estimates of alpha and of the covariances are correlated.
#pragma once

#include <vector>

#include "cluster/parameter_set.h"
#include "data/unit_store.h"

namespace mlfs {

// out, the inverse of the information J of alpha_information()
// (estimate_covariances.h); fails
// (numeric) when J is not positive definite, naming the fixed effect.
void fixed_covariance_of(const Dims& dm, const std::vector<double>& J, std::vector<double>& out);

// out (nalpha x nalpha, row by row, exactly symmetric), in the order of
// alpha: from the observed information's sums (estimate_covariances.h)
// where they can be formed, else (a fit on the boundary, where lme4 gives
// its covariance too) from each unit's dense covariance, which needs only
// the units' covariances positive definite, not v2. Fails (numeric) saying
// why it cannot be formed.
void fixed_covariance(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                      std::vector<double>& out);

}  // namespace mlfs
