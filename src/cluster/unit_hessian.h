// One unit's score and Hessian of its log-likelihood in closed form, at
// given parameter values. The unit's observed values are normal with mean
// F alpha and covariance A v2 A' + E (A: how each value loads on u, E: the
// level-1 variances, 0 for the level-2 outcome); everything is reached
// through the unit's qRC x qRC factors (conditioning on the level-2 outcome,
// then the Woodbury form with Del and Vb), never through the inverse of the
// unit's whole covariance. Positions follow Sj: alpha, the distinct elements
// of v2 in index-map order (an off-diagonal element moves both of its
// positions), sgRR, sgCC.
#pragma once

#include "cluster/unit_view.h"
#include "profile/dims.h"

namespace mlfs {

// The parameter values and what every unit shares at them.
struct InformationPoint {
    double alpha[Dims::cap_nalpha];
    double v2[Dims::cap_d2 * Dims::cap_d2];
    double sg[2];                // sgRR, sgCC
    double sgI[2];               // their inverses
    double c[Dims::cap_qRC];               // v212 / v222: regression of the coefficients on the level-2 outcome
    double v222I;                // 1 / v222
    double Om11I[2][Dims::cap_qRC * Dims::cap_qRC];  // inverse of Om11: [0] level-2 outcome missing, [1] observed
};

// Fills pt from the four parameters (v2 d2 x d2, row-major). Fails (numeric)
// saying why the values cannot be used: a variance that is not positive, v2
// or its coefficient block given the level-2 outcome not positive definite.
void prepare_information_point(const Dims& dm, const double* alpha, const double* v2, double sgRR,
                               double sgCC, InformationPoint& pt);

// s (npar) = the unit's score; the unit's Hessian is added into the upper
// triangle (column >= row) of H (npar x npar, row-major), the lower triangle
// is not touched. Returns false, with s and H untouched, when the unit's Del
// is not positive definite.
bool unit_score_hessian(const Dims& dm, const UnitView& u, const InformationPoint& pt, double* s, double* H);

}  // namespace mlfs
