// The parameters as one vector, in the layout of the covariance matrices
// of the estimates (S2I and the observed-information matrix): alpha, then
// the distinct elements of v2, sgRR and sgCC, each along its upper triangle
// row by row. A shape of one kind of record has no sgCC.
#pragma once

#include <vector>

#include "cluster/parameter_set.h"
#include "profile/dims.h"

namespace mlfs {

// The parameters as full matrices, row-major.
struct ModelValues {
    std::vector<double> alpha;   // nalpha
    std::vector<double> v2;      // d2 x d2
    std::vector<double> sig[2];  // nY x nY of kind R and of kind C
};

// theta (npar) from alpha (nalpha), v2 (d2 x d2), sgRR and sgCC (nY x nY).
std::vector<double> pack_theta(const Dims& dm, const double* alpha, const double* v2,
                               const double* sgRR, const double* sgCC);

// The matrices of theta; each symmetric matrix takes its upper triangle's
// element on both sides.
ModelValues unpack_theta(const Dims& dm, const double* theta);

// theta of the estimates of ps, and the estimates of ps set from theta.
std::vector<double> estimates_theta(const Dims& dm, const ParameterSet& ps);
void set_estimates(const Dims& dm, const double* theta, ParameterSet& ps);

}  // namespace mlfs
