/*
 * Forms products while skipping exact zero factors, after a scan of the dense operand decides
 * whether skipping is allowed. An infinity or NaN there sends the product to mat_mult, because
 * zero times either is NaN and has to reach the sum.
 */
#include "matrix/sparse_products.h"

#include <cmath>

#include "matrix/ops.h"
#include "matrix/scratch.h"

namespace mlfs {

bool all_finite(const double* A, long n) {
    for (long i = 0; i < n; ++i)
        if (!std::isfinite(A[i])) return false;
    return true;
}

void mat_mult_zero_left(const double* A, const double* B, double* C, int m, int n, int p) {
    for (long e = 0, end = static_cast<long>(m) * p; e < end; ++e) C[e] = 0.0;
    for (int i = 0; i < m; ++i) {
        const double* a = A + static_cast<long>(i) * n;
        double* c = C + static_cast<long>(i) * p;
        for (int k = 0; k < n; ++k) {
            // The test also holds for -0.0. Each C element still receives its terms with k
            // ascending, which keeps the rounding of mat_mult.
            if (a[k] == 0.0) continue;
            const double* b = B + static_cast<long>(k) * p;
            for (int j = 0; j < p; ++j) c[j] = c[j] + a[k] * b[j];
        }
    }
}

void mat_mult_zero_right(const double* A, const double* B, double* C, int m, int n, int p) {
    for (long e = 0, end = static_cast<long>(m) * p; e < end; ++e) C[e] = 0.0;
    // k is outermost so that the zero test on B runs once per element, not once per row of A.
    for (int k = 0; k < n; ++k) {
        const double* b = B + static_cast<long>(k) * p;
        for (int j = 0; j < p; ++j) {
            if (b[j] == 0.0) continue;
            for (int i = 0; i < m; ++i) {
                double& c = C[static_cast<long>(i) * p + j];
                c = c + A[static_cast<long>(i) * n + k] * b[j];
            }
        }
    }
}

void mat_mult_sparse_left(const double* A, const double* B, double* T, int m, int n, int p) {
    if (all_finite(B, static_cast<long>(n) * p))
        mat_mult_zero_left(A, B, T, m, n, p);
    else
        mat_mult(A, B, T, m, n, p);
}

void mat_mult_sparse_right(const double* T, const double* C, double* D, int m, int p, int q) {
    // T itself is scanned: finite A and B can still overflow, as 1e200 * 1e200 gives infinity.
    if (all_finite(T, static_cast<long>(m) * p))
        mat_mult_zero_right(T, C, D, m, p, q);
    else
        mat_mult(T, C, D, m, p, q);
}

void mat_mult3_sparse_outer(const double* A, const double* B, const double* C, double* D, int m,
                            int n, int p, int q) {
    Scratch T(static_cast<long>(m) * p);
    mat_mult_sparse_left(A, B, T.get(), m, n, p);
    mat_mult_sparse_right(T.get(), C, D, m, p, q);
}

}  // namespace mlfs
