// The observed information at the final estimates and the two covariance
// matrices built on it: the inverse of the negative Hessian of the
// log-likelihood, and the sandwich H^-1 B H^-1 with B the summed outer
// products of the units' scores. Units are added one at a time, in list
// order, so the sums have a fixed order.
#pragma once

#include <vector>

#include "cluster/unit_hessian.h"
#include "cluster/unit_view.h"

namespace mlfs {

struct InformationSums {
    std::vector<double> H;  // npar x npar: sum of the units' Hessians (upper triangle)
    std::vector<double> B;  // npar x npar: sum of s s' (upper triangle)
    std::vector<double> s;  // npar: the last unit's score
};

// Zero sums of the right size.
InformationSums new_information_sums(int npar);

// Adds the unit's Hessian and score outer product. Returns false when the
// unit's Del is not positive definite at pt (nothing added).
bool add_unit_information(const Dims& dm, const UnitView& u, const InformationPoint& pt, InformationSums& sums);

// The two covariance matrices (npar x npar, row-major, exactly symmetric).
// Returns -1, or the row at which the negative Hessian is found not positive
// definite (both outputs then untouched).
int information_covariances(int npar, const InformationSums& sums, std::vector<double>& observed,
                            std::vector<double>& robust);

}  // namespace mlfs
