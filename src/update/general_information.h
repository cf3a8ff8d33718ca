// The observed information of the general model at the final estimates:
// the units' Hessians and the outer products of their scores, added unit
// by unit in list order.
#pragma once


#include "cluster/general_hessian.h"
#include "cluster/parameter_set.h"
#include "update/observed_information.h"

namespace mlfs {

// Adds every unit to sums. Returns -1, or the list position of the first
// unit whose covariance is not positive definite at pt (the sums are then
// incomplete).
long sum_general_information(const Dims& dm, const UnitStore& store, const GeneralPoint& pt,
                             InformationSums& sums);

// The sums at the estimates of ps from the units' dense covariances alone,
// of the first model's store too: v2 need not be positive definite (a fit
// on the boundary). Fails (numeric) naming the first unit whose covariance
// is not positive definite.
void general_information_of_units(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                                  InformationSums& sums);

// The sums at the estimates of ps (alpha, v2, sgRR, sgCC). Fails (numeric)
// saying why they cannot be formed: "at the final estimates v2 is not
// positive definite", or that a unit's covariance is not.
void general_information_at(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                            InformationSums& sums);

}  // namespace mlfs
