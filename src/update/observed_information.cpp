/*
 * Accumulates each unit's Hessian and score products in upper triangles, then derives two
 * covariance matrices from the totals. All units must be added before the covariances are asked
 * for, and a unit that fails stops its own addition before B changes.
 */
#include "update/observed_information.h"

#include <cstddef>

#include "matrix/quiet_cholesky.h"

namespace mlfs {

InformationSums new_information_sums(int npar) {
    InformationSums sums;
    sums.H.assign(static_cast<std::size_t>(npar) * npar, 0.0);
    sums.B.assign(static_cast<std::size_t>(npar) * npar, 0.0);
    sums.s.assign(npar, 0.0);
    return sums;
}

bool add_unit_information(const Dims& dm, const UnitView& u, const InformationPoint& pt,
                          InformationSums& sums) {
    const int npar = dm.npar;
    // This has to come first: it leaves the unit's score in sums.s, which the loop below
    // multiplies out.
    if (!unit_score_hessian(dm, u, pt, sums.s.data(), sums.H.data())) return false;
    const double* s = sums.s.data();
    for (int i = 0; i < npar; ++i)
        for (int j = i; j < npar; ++j) sums.B[i * npar + j] += s[i] * s[j];
    return true;
}

int information_covariances(int npar, const InformationSums& sums, std::vector<double>& observed,
                            std::vector<double>& robust) {
    const std::size_t n2 = static_cast<std::size_t>(npar) * npar;
    std::vector<double> J(n2), B(n2), V(n2);
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j) {
            // Only the upper triangle is stored, so element (2, 0) is read from (0, 2).
            int a = i <= j ? i : j, b = i <= j ? j : i;
            // The Hessian is negative definite at a proper maximum, so its negative is what can be
            // inverted by Cholesky.
            J[i * npar + j] = -sums.H[a * npar + b];
            B[i * npar + j] = sums.B[a * npar + b];
        }
    int failed = quiet_pd_inverse(J.data(), V.data(), npar);
    if (failed >= 0) return failed;
    // VB = V B, then the upper triangle of VB V, mirrored.
    std::vector<double> VB(n2);
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j) {
            double t = 0.0;
            for (int k = 0; k < npar; ++k) t = t + V[i * npar + k] * B[k * npar + j];
            VB[i * npar + j] = t;
        }
    robust.assign(n2, 0.0);
    for (int i = 0; i < npar; ++i)
        for (int j = i; j < npar; ++j) {
            // Rounding could make (i, j) and (j, i) differ if both were computed; one value is
            // stored in both places.
            double t = 0.0;
            for (int k = 0; k < npar; ++k) t = t + VB[i * npar + k] * V[k * npar + j];
            robust[i * npar + j] = t;
            robust[j * npar + i] = t;
        }
    observed = V;
    return -1;
}

}  // namespace mlfs
