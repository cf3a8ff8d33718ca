#include "matrix/quiet_cholesky.h"

#include <cmath>
#include <vector>

namespace mlfs {

int quiet_cholesky(const double* A, double* L, int n) {
    for (int i = 0; i < n * n; ++i) L[i] = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = A[i * n + j];
            for (int k = 0; k < j; ++k) s = s - L[i * n + k] * L[j * n + k];
            if (i == j) {
                double diag = A[i * n + i];
                if (!std::isfinite(s) || !(s > 1e-12 * diag) || !(s > 0.0)) return i;
                L[i * n + i] = std::sqrt(s);
            } else {
                L[i * n + j] = s / L[j * n + j];
            }
        }
    }
    return -1;
}

int quiet_pd_inverse(const double* A, double* Ainv, int n) {
    // Small orders (the unit's qRC x qRC matrices) stay on the stack.
    constexpr int small = 16;
    double Ls[small * small], ys[small], xs[small * small];
    std::vector<double> Lv, yv, xv;
    double *L = Ls, *y = ys, *x = xs;
    if (n > small) {
        Lv.resize(static_cast<size_t>(n) * n);
        yv.resize(n);
        xv.resize(static_cast<size_t>(n) * n);
        L = Lv.data();
        y = yv.data();
        x = xv.data();
    }
    int failed = quiet_cholesky(A, L, n);
    if (failed >= 0) return failed;
    // Column c of the inverse: solve L y = e_c, then L' x = y.
    for (int c = 0; c < n; ++c) {
        for (int i = 0; i < n; ++i) {
            double s = i == c ? 1.0 : 0.0;
            for (int k = 0; k < i; ++k) s = s - L[i * n + k] * y[k];
            y[i] = s / L[i * n + i];
        }
        for (int i = n - 1; i >= 0; --i) {
            double s = y[i];
            for (int k = i + 1; k < n; ++k) s = s - L[k * n + i] * x[k * n + c];
            x[i * n + c] = s / L[i * n + i];
        }
    }
    // Exactly symmetric: the upper triangle is taken for both.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) Ainv[i * n + j] = i <= j ? x[i * n + j] : x[j * n + i];
    return -1;
}

}  // namespace mlfs
