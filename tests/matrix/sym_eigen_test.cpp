// The Jacobi eigenvalue routine used for the boundary flag: identities rather
// than restated code.
#include <gtest/gtest.h>

#include <cmath>

#include "matrix/sym_eigen.h"

using namespace mlfs;

namespace {

// A = V diag(values) V' and V'V = I, to rounding.
void expect_decomposes(const std::vector<double>& A, int n, const SymEigen& e, double tol) {
    // Equal neighbours are allowed, since eigenvalues can repeat. The tests below rely on this
    // order when they take values[0] as the smallest.
    for (int k = 1; k < n; ++k) EXPECT_LE(e.values[k - 1], e.values[k]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double a = 0.0, vv = 0.0;
            for (int k = 0; k < n; ++k) {
                // Eigenvectors are the columns of the row-major array: vectors[i * n + k] is
                // component i of vector k.
                a += e.vectors[i * n + k] * e.values[k] * e.vectors[j * n + k];
                vv += e.vectors[k * n + i] * e.vectors[k * n + j];
            }
            EXPECT_NEAR(a, A[i * n + j], tol) << i << "," << j;
            EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, tol) << i << "," << j;
        }
}

TEST(SymEigen, TwoByTwoHasEigenvaluesOneAndThree) {
    SymEigen e = sym_eigen({2.0, 1.0, 1.0, 2.0}, 2);
    EXPECT_NEAR(e.values[0], 1.0, 1e-15);
    EXPECT_NEAR(e.values[1], 3.0, 1e-15);
    // An eigenvector's sign is arbitrary, so only the size of the component is compared.
    EXPECT_NEAR(std::fabs(e.vectors[0]), std::sqrt(0.5), 1e-15);
}

TEST(SymEigen, DiagonalMatrixIsSortedAndLeftAsItIs) {
    SymEigen e = sym_eigen({3.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 2.0}, 3);
    EXPECT_EQ(e.values, (std::vector<double>{-1.0, 2.0, 3.0}));
    // The value -1 sat at diagonal position 1 and sorts first, so column 0 must have its unit
    // entry in row 1.
    EXPECT_EQ(std::fabs(e.vectors[1 * 3 + 0]), 1.0);
}

TEST(SymEigen, DecomposesASevenBySevenMatrix) {
    const int n = 7;
    std::vector<double> A(n * n);
    // The entries depend on i + j alone off the diagonal, which keeps A symmetric.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) A[i * n + j] = 1.0 / (1.0 + i + j) + (i == j ? 0.1 * i : 0.0);
    expect_decomposes(A, n, sym_eigen(A, n), 1e-13);
}

// B B' with B 5 x 3 has rank 3: two eigenvalues are zero to rounding.
TEST(SymEigen, FindsTheZeroEigenvaluesOfARankThreeMatrix) {
    const int n = 5;
    const double B[5][3] = {{1, 2, 0}, {0, 1, 1}, {2, 0, 1}, {1, 1, 1}, {3, -1, 2}};
    std::vector<double> A(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < 3; ++k) A[i * n + j] += B[i][k] * B[j][k];
    SymEigen e = sym_eigen(A, n);
    expect_decomposes(A, n, e, 1e-12);
    // Rounding can leave a zero eigenvalue slightly negative, and its error scales with the
    // largest one, values[4].
    EXPECT_LT(std::fabs(e.values[0]), 1e-12 * e.values[4]);
    EXPECT_LT(std::fabs(e.values[1]), 1e-12 * e.values[4]);
    EXPECT_GT(e.values[2], 0.1);
}

}  // namespace
