/*
 * Factors a symmetric positive-definite block as L*L' and derives its inverse and determinant from
 * the factor. The pd_ functions hold L in a Scratch block, run chol and go on only when it returns
 * -1. From then on chol_inverse and chol_det read L alone, so Ainv may be the same block as A.
 */
#include "matrix/cholesky.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "matrix/scratch.h"

namespace mlfs {

namespace {

// Appends the formatted line whole, however long: "%lf" of a double near
// 1e308 alone is 316 characters.
void append(std::string& out, const char* fmt, int i, double a, double b = 0.0) {
    // The first call only measures. The second writes k characters and a terminator, hence the
    // extra byte, which the last resize drops again.
    const int k = std::snprintf(nullptr, 0, fmt, i, a, b);
    if (k <= 0) return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(k) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(k) + 1, fmt, i, a, b);
    out.resize(at + static_cast<size_t>(k));
}

}  // namespace

int chol(const double* x, double* L, int n, std::string* lines) {
    // Works row by row, because row i needs the finished rows above it. For x = {4, 2; 2, 5}, row
    // 0 gives 2, then L(1,0) = 2 / 2 = 1, the pivot is 5 - 1 = 4 and L(1,1) = 2.
    for (int i = 0; i < n; ++i) {
        double* Li = L + static_cast<long>(i) * n;
        for (int j = 0; j < i; ++j) {
            const double* Lj = L + static_cast<long>(j) * n;
            double s = x[static_cast<long>(i) * n + j];
            for (int k = 0; k < j; ++k) s = s - Li[k] * Lj[k];
            Li[j] = s / Lj[j];
        }
        double pivot = x[static_cast<long>(i) * n + i];
        for (int k = 0; k < i; ++k) pivot = pivot - Li[k] * Li[k];
        Li[i] = pivot;
        // The negated comparison also catches a NaN pivot, which a plain pivot <= 1e-20 would let
        // through. On failure Li[i] keeps the pivot itself, not its root.
        if (!(pivot > 1e-20)) {
            if (lines == nullptr) return i;
            append(*lines, "\nRow i = %d causes singularity with L(i,i)=%lf, x(i,i)=%lf in chol()!\n",
                   i, pivot, x[static_cast<long>(i) * n + i]);
            for (int j = 0; j < i; ++j) append(*lines, "\n L(i,j=%d)=%lf\n", j, Li[j]);
            return i;
        }
        Li[i] = std::sqrt(pivot);
        for (int j = i + 1; j < n; ++j) Li[j] = 0.0;
    }
    return -1;
}

void chol_inverse(const double* L, double* X, int n) {
    Scratch Wbuf(static_cast<long>(n) * n);
    double* W = Wbuf.get();
    // W = inverse of L, by forward substitution on each column of I.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = (j == i) ? 1.0 : 0.0;
            for (int k = 0; k < j; ++k) s = s - W[static_cast<long>(k) * n + i] * L[static_cast<long>(j) * n + k];
            W[static_cast<long>(j) * n + i] = s / L[static_cast<long>(j) * n + j];
        }
    // X = inverse of L' times W, by back substitution.
    for (int i = 0; i < n; ++i)
        for (int k = n - 1; k >= 0; --k) {
            double s = W[static_cast<long>(k) * n + i];
            for (int m = n - 1; m > k; --m) s = s - L[static_cast<long>(m) * n + k] * X[static_cast<long>(m) * n + i];
            X[static_cast<long>(k) * n + i] = s / L[static_cast<long>(k) * n + k];
        }
}

double chol_det(const double* L, int n) {
    double d = 1.0;
    for (int i = 0; i < n; ++i) {
        double Lii = L[static_cast<long>(i) * n + i];
        // det(L*L') is det(L) squared: a diagonal of 2 and 3 gives 4 * 9 = 36.
        d = d * (Lii * Lii);
    }
    return d;
}

double pd_det(const double* A, int n, std::string* lines) {
    // chol answers -1 for n < 1, and the empty product would then give 1.0 instead of 0.0.
    if (n < 1) return 0.0;
    Scratch L(static_cast<long>(n) * n);
    if (chol(A, L.get(), n, lines) >= 0) return 0.0;
    return chol_det(L.get(), n);
}

int pd_inverse(const double* A, double* Ainv, int n, std::string* lines) {
    if (n < 1) return 0;
    Scratch L(static_cast<long>(n) * n);
    if (chol(A, L.get(), n, lines) >= 0) return 0;
    chol_inverse(L.get(), Ainv, n);
    return 1;
}

double pd_inverse_det(const double* A, double* Ainv, int n, std::string* lines) {
    if (n < 1) return 0.0;
    Scratch L(static_cast<long>(n) * n);
    if (chol(A, L.get(), n, lines) >= 0) return 0.0;
    double d = chol_det(L.get(), n);
    chol_inverse(L.get(), Ainv, n);
    return d;
}

}  // namespace mlfs
