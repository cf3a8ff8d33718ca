// The observed-information covariance of the estimates (the inverse of the
// negative Hessian of the log-likelihood at the final estimates) and the
// robust sandwich H^-1 B H^-1, in the layout of S2I, from every unit of the
// store in list order.
#pragma once

#include <vector>

#include "cluster/parameter_set.h"
#include "data/unit_store.h"
#include "update/observed_information.h"

namespace mlfs {

// The units' Hessians and score products at the estimates of ps (the first
// model's sums or the general model's, each in its own fixed order), into
// sums of new_information_sums(dm.npar). Fails (numeric) saying why they
// cannot be formed (a covariance at the estimates not positive definite).
void information_sums_at(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                         InformationSums& sums);

// observed and robust (npar x npar). When the two cannot be formed (v2's
// rank, cluster/cholesky_scale.h, is below d2; the negative Hessian or a
// covariance at the estimates is not positive definite), they are left
// empty and it fails (FaultKind::numeric) saying why, in a phrase without
// a full stop, which a caller that goes on without them shows.
// The information of alpha (nalpha x nalpha, row by row): the leading block
// of the summed negative Hessians of sums, mirrored from their upper
// triangle; its inverse is the fixed effects' covariance (fixed_covariance.h).
std::vector<double> alpha_information(const Dims& dm, const InformationSums& sums);

// With alpha_info, also the information of alpha from the same sums
// (alpha_information), whenever the sums are formed,
// even where the two covariances then cannot be.
void estimate_covariances(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                          std::vector<double>& observed, std::vector<double>& robust,
                          std::vector<double>* alpha_info = nullptr);

}  // namespace mlfs
