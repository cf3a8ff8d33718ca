/*
 * Diagonalises a symmetric matrix by plane rotations applied to a working copy a and accumulated
 * in v. Each sweep takes the pairs p < q in turn, for at most 100 sweeps. The diagonal of a then
 * supplies the eigenvalues and the columns of v the eigenvectors, and both are put out through one
 * ascending order so that they stay matched.
 */
#include "matrix/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mlfs {

SymEigen sym_eigen(const std::vector<double>& A, int n) {
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) a[i * n + j] = a[j * n + i] = A[i * n + j];
    std::vector<double> v(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) v[i * n + i] = 1.0;

    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0, diag = 0.0;
        for (int i = 0; i < n; ++i) {
            diag += a[i * n + i] * a[i * n + i];
            for (int j = i + 1; j < n; ++j) off += a[i * n + j] * a[i * n + j];
        }
        // Stop when the off-diagonal part is below rounding of the diagonal.
        if (off <= 1e-34 * diag || off == 0.0) break;
        for (int p = 0; p < n; ++p) {
            for (int q = p + 1; q < n; ++q) {
                double apq = a[p * n + q];
                if (apq == 0.0) continue;
                // Rotation angle that zeroes a[p][q] (the smaller of the two roots).
                double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
                // Treating theta = 0 as positive gives t = 1 rather than 0. For a diagonal of 2
                // and 2 with apq = 1, theta is 0, c = s = 0.7071, and the diagonal becomes 1 and
                // 3.
                double t = (theta >= 0.0 ? 1.0 : -1.0) /
                           (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0);
                double s = t * c;
                for (int k = 0; k < n; ++k) {  // columns p and q
                    double akp = a[k * n + p], akq = a[k * n + q];
                    a[k * n + p] = c * akp - s * akq;
                    a[k * n + q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {  // rows p and q
                    double apk = a[p * n + k], aqk = a[q * n + k];
                    a[p * n + k] = c * apk - s * aqk;
                    a[q * n + k] = s * apk + c * aqk;
                }
                // Set exactly, since rounding could leave a residue that would count in the off
                // sum.
                a[p * n + q] = a[q * n + p] = 0.0;
                for (int k = 0; k < n; ++k) {
                    double vkp = v[k * n + p], vkq = v[k * n + q];
                    v[k * n + p] = c * vkp - s * vkq;
                    v[k * n + q] = s * vkp + c * vkq;
                }
            }
        }
    }

    // Sorts column numbers, not values, so that one order serves both outputs. Equal eigenvalues
    // keep their column order.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return a[x * n + x] < a[y * n + y]; });
    SymEigen e;
    e.values.resize(n);
    e.vectors.resize(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; ++k) {
        e.values[k] = a[order[k] * n + order[k]];
        for (int i = 0; i < n; ++i) e.vectors[i * n + k] = v[i * n + order[k]];
    }
    return e;
}

}  // namespace mlfs
