/*
 * Basic operations on dense row-major matrices stored without gaps, as plain loops over the
 * caller's arrays with no size checks.
 */
#include "matrix/ops.h"

namespace mlfs {

void mat_zero(double* A, int m, int n) {
    for (long i = 0, e = static_cast<long>(m) * n; i < e; ++i) A[i] = 0.0;
}

void mat_copy(const double* A, double* B, int m, int n) {
    for (long i = 0, e = static_cast<long>(m) * n; i < e; ++i) B[i] = A[i];
}

// B is n x m and must not overlap A, or elements would be overwritten before they are read.
void mat_transpose(const double* A, double* B, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) B[static_cast<long>(j) * m + i] = A[static_cast<long>(i) * n + j];
}

void mat_scale(double s, double* A, int m, int n) {
    for (long i = 0, e = static_cast<long>(m) * n; i < e; ++i) A[i] = s * A[i];
}

void mat_add(const double* A, const double* B, double* C, int m, int n) {
    for (long i = 0, e = static_cast<long>(m) * n; i < e; ++i) C[i] = A[i] + B[i];
}

void mat_sub(const double* A, const double* B, double* C, int m, int n) {
    for (long i = 0, e = static_cast<long>(m) * n; i < e; ++i) C[i] = A[i] - B[i];
}

void mat_add_to(const double* A, double* B, int m, int n) {
    for (long i = 0, e = static_cast<long>(m) * n; i < e; ++i) B[i] = B[i] + A[i];
}

void mat_sub_from(const double* A, double* B, int m, int n) {
    for (long i = 0, e = static_cast<long>(m) * n; i < e; ++i) B[i] = B[i] - A[i];
}

// Row i of Q is added to row idx[i] of V, so rows sharing an index accumulate and unnamed rows of
// V stay zero; idx[i] must lie in 0 to vrows - 1.
void mat_scatter_rows(const int* idx, const double* Q, double* V, int vrows, int m, int n) {
    mat_zero(V, vrows, n);
    for (int i = 0; i < m; ++i) {
        double* dst = V + static_cast<long>(idx[i]) * n;
        const double* src = Q + static_cast<long>(i) * n;
        for (int j = 0; j < n; ++j) dst[j] = dst[j] + src[j];
    }
}

// Stacks the columns of A: in a 2 x 3 matrix, element (1, 2) goes to v[2 * 2 + 1] = v[5].
void mat_vec(const double* A, double* v, int m, int n) {
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) v[static_cast<long>(j) * m + i] = A[static_cast<long>(i) * n + j];
}

}  // namespace mlfs
