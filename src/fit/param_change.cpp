/*
 * Measures how far a pass moved the parameters: the square root of the summed squared differences
 * over the lower triangles of three covariance matrices and over alpha.
 */
#include "fit/param_change.h"

#include <cmath>

namespace mlfs {


double sq_diff_lower(const double* A, const double* B, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double d = A[i * n + j] - B[i * n + j];
            s = s + d * d;
        }
    return s;
}

double param_change(const Dims& dm, Matrix sgRR, Matrix oldsgRR, Matrix sgCC, Matrix oldsgCC, Matrix v2,
                    Matrix oldv2, Matrix alpha, Matrix oldalpha) {
    double s = sq_diff_lower(sgRR[0], oldsgRR[0], dm.R.nY) + 0.0;
    s = s + sq_diff_lower(sgCC[0], oldsgCC[0], dm.C.nY);
    s = s + sq_diff_lower(v2[0], oldv2[0], dm.d2);
    // Alpha is summed apart, since adding its squares to s singly could round differently.
    double a = 0.0;
    for (int k = 0; k < dm.nalpha; ++k) {
        double d = alpha[k][0] - oldalpha[k][0];
        a = a + d * d;
    }
    return std::sqrt(s + a);
}

}  // namespace mlfs
