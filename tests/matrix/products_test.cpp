// Products, compound products, scatter-adds and stacking of the toolkit.
// Where the order of the floating-point operations is part of the contract,
// the test uses values for which another order gives a different double.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "matrix/ops.h"

using namespace mlfs;

namespace {

using Vec = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Half an ulp of 1 from above (2^-53) and from below (2^-54): added to or
// subtracted from 1 alone they are ties that round back to 1, twice their
// size is not.
const double kHalfUlpUp = std::ldexp(1.0, -53);
const double kTiny = std::ldexp(1.0, -54);

Vec random_block(std::mt19937& gen, int n) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Vec v(static_cast<size_t>(n));
    for (double& x : v) x = u(gen);
    return v;
}

TEST(MatMult, ProductOverwritesAndSumsInAscendingOrder) {
    struct Case {
        const char* what;
        Vec A, B;
        int m, n, p;
        Vec C;
    };
    const std::vector<Case> cases = {
        {"2x3 times 3x2", {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, 2, 3, 2, {58, 64, 139, 154}},
        {"row times column", {1, -2, 3}, {4, 5, 6}, 1, 3, 1, {12}},
        // k ascending: (1 + t) + t = 1 with t = 2^-53; the reverse order gives 1 + 2^-52.
        {"summation order", {1, kHalfUlpUp, kHalfUlpUp}, {1, 1, 1}, 1, 3, 1, {1.0}},
        // n = 0: nothing to sum, every element is a plain zero.
        {"inner dimension 0", {}, {}, 2, 0, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec C(static_cast<size_t>(c.m * c.p), kNaN);  // overwritten, not accumulated
        mat_mult(c.A.data(), c.B.data(), C.data(), c.m, c.n, c.p);
        for (size_t i = 0; i < C.size(); ++i) {
            EXPECT_EQ(C[i], c.C[i]) << "element " << i;
            EXPECT_FALSE(std::signbit(C[i])) << "element " << i;
        }
    }
    ASSERT_NE((kHalfUlpUp + kHalfUlpUp) + 1.0, 1.0);
}

TEST(MatMult3, FormsTheProductLeftToRight) {
    // Integers: any order gives the same exact result.
    const Vec A = {1, 2}, B = {1, 0, 2, 1, -1, 3}, C = {1, 2, 0, 1, 1, 1};
    Vec D(2, kNaN);
    mat_mult3(A.data(), B.data(), C.data(), D.data(), 1, 2, 3, 2);
    // A*B = (3, -2, 8); times C = (3 + 8, 6 - 2 + 8).
    EXPECT_EQ(D, (Vec{11, 12}));
}

TEST(MatMult3, RoundingFollowsLeftToRight) {
    std::mt19937 gen(20240501);
    const int m = 3, n = 4, p = 3, q = 2;
    const Vec A = random_block(gen, m * n), B = random_block(gen, n * p), C = random_block(gen, p * q);
    Vec D(static_cast<size_t>(m * q), kNaN);
    mat_mult3(A.data(), B.data(), C.data(), D.data(), m, n, p, q);

    Vec AB(static_cast<size_t>(m * p)), left(static_cast<size_t>(m * q));
    Vec BC(static_cast<size_t>(n * q)), right(static_cast<size_t>(m * q));
    mat_mult(A.data(), B.data(), AB.data(), m, n, p);
    mat_mult(AB.data(), C.data(), left.data(), m, p, q);
    mat_mult(B.data(), C.data(), BC.data(), n, p, q);
    mat_mult(A.data(), BC.data(), right.data(), m, n, q);
    EXPECT_EQ(D, left);
    ASSERT_NE(left, right) << "the data must tell the two groupings apart";
}

TEST(MatXtax, IsTransposeTimesATimesX) {
    // A (2x2), X (2x3): C = X' A X.
    const Vec A = {2, 1, 1, 3}, X = {1, 0, 2, -1, 1, 1};
    Vec C(9, kNaN);
    mat_xtax(A.data(), X.data(), C.data(), 2, 3);
    EXPECT_EQ(C, (Vec{3, -2, 0, -2, 3, 5, 0, 5, 15}));

    // Rounding: (X' A) X, left to right.
    std::mt19937 gen(7);
    const int n = 4, m = 3;
    const Vec Ar = random_block(gen, n * n), Xr = random_block(gen, n * m);
    Vec Xt(static_cast<size_t>(m * n)), expect(static_cast<size_t>(m * m)), got(expect.size(), kNaN);
    mat_transpose(Xr.data(), Xt.data(), n, m);
    mat_mult3(Xt.data(), Ar.data(), Xr.data(), expect.data(), m, n, n, m);
    mat_xtax(Ar.data(), Xr.data(), got.data(), n, m);
    EXPECT_EQ(got, expect);
}

TEST(MatAat, IsAATransposedAndExactlySymmetric) {
    const Vec A = {1, 2, 3, 4, 5, 6};
    Vec C(4, kNaN);
    mat_aat(A.data(), C.data(), 2, 3);
    EXPECT_EQ(C, (Vec{14, 32, 32, 77}));

    std::mt19937 gen(11);
    const int m = 5, n = 7;
    const Vec Ar = random_block(gen, m * n);
    Vec Cr(static_cast<size_t>(m * m), kNaN);
    mat_aat(Ar.data(), Cr.data(), m, n);
    for (int i = 0; i < m; ++i)
        for (int k = 0; k < m; ++k) {
            double s = 0.0;
            for (int j = 0; j < n; ++j) s = s + Ar[static_cast<size_t>(k * n + j)] * Ar[static_cast<size_t>(i * n + j)];
            EXPECT_EQ(Cr[static_cast<size_t>(i * m + k)], s);
            EXPECT_EQ(Cr[static_cast<size_t>(i * m + k)], Cr[static_cast<size_t>(k * m + i)]);
        }
}

TEST(MatSubMult3, IsQMinusRST) {
    // Q (2x2) - R (2x1) S (1x1) T (1x2).
    const Vec Q = {10, 20, 30, 40}, R = {1, 2}, S = {3}, T = {1, -1};
    Vec D(4, kNaN);
    mat_sub_mult3(D.data(), Q.data(), R.data(), S.data(), T.data(), 2, 2, 1);
    EXPECT_EQ(D, (Vec{7, 23, 24, 46}));

    // The callers pass one block for Q, R and T (a covariance minus a
    // cross-product of itself): D = Q - Q S Q.
    const Vec P = {2, 1, 1, 3}, W = {1, 0, 0, 2};
    Vec E(4, kNaN);
    mat_sub_mult3(E.data(), P.data(), P.data(), W.data(), P.data(), 2, 2, 2);
    // P W = (2 2; 1 6), P W P = (6 8; 8 19).
    EXPECT_EQ(E, (Vec{-4, -7, -7, -16}));
}

TEST(MatSubMult3, InnerDimensionBelowOneCopiesQ) {
    const Vec Q = {1.5, -0.0, 3, kNaN};
    for (int a : {0, -1}) {
        Vec D(4, 99.0);
        // R, S and T are never read.
        mat_sub_mult3(D.data(), Q.data(), nullptr, nullptr, nullptr, 2, 2, a);
        EXPECT_EQ(D[0], 1.5);
        EXPECT_EQ(D[1], 0.0);
        EXPECT_TRUE(std::signbit(D[1]));
        EXPECT_EQ(D[2], 3.0);
        EXPECT_TRUE(std::isnan(D[3]));
    }
}

// The product is formed first, negated, then Q is added. In round-to-nearest
// x - y and (-y) + x are the same double, signed zeros included, and the
// product itself starts from +0.0, so no choice of values separates that from
// Q - RST elementwise; the signs below are the ones that the order of the steps
// gives. What does separate them is subtracting the terms of RST from Q one
// by one instead of subtracting their sum.
TEST(MatSubMult3, OrderOfTheSteps) {
    struct Case {
        const char* what;
        double q, r0, r1;  // Q (1x1), R = (r0, r1), S = I, T = (1, 1)'
        double d;
        bool negative;
    };
    const std::vector<Case> cases = {
        // RST = +0 (a sum started at +0.0): -(+0) + Q.
        {"Q = -0, RST = +0", -0.0, 0.0, 0.0, -0.0, true},
        {"Q = +0, RST = +0", 0.0, 0.0, 0.0, 0.0, false},
        {"Q = -0, RST from -0 terms", -0.0, -0.0, -0.0, -0.0, true},
        {"Q = RST", 2.5, 1.0, 1.5, 0.0, false},
        // 1 - (t + t) = 1 - 2^-53; (1 - t) - t would round back to 1.
        {"sum subtracted at once", 1.0, kTiny, kTiny, 1.0 - 2 * kTiny, false},
    };
    const Vec S = {1, 0, 0, 1}, T = {1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec Q = {c.q}, R = {c.r0, c.r1};
        Vec D = {kNaN};
        mat_sub_mult3(D.data(), Q.data(), R.data(), S.data(), T.data(), 1, 1, 2);
        EXPECT_EQ(D[0], c.d);
        EXPECT_EQ(std::signbit(D[0]), c.negative);
    }
    ASSERT_NE(1.0 - 2 * kTiny, (1.0 - kTiny) - kTiny);
}

TEST(MatSubMult, IsPMinusQR) {
    struct Case {
        const char* what;
        Vec P, Q, R;
        int m, a;
        Vec S;
    };
    const std::vector<Case> cases = {
        {"residual", {10, 20}, {1, 2, 3, 4}, {1, 1}, 2, 2, {7, 13}},
        {"product subtracted at once", {1.0}, {kTiny, kTiny}, {1, 1}, 1, 2, {1.0 - 2 * kTiny}},
        {"Q R = +0 from P = -0", {-0.0}, {0.0}, {5}, 1, 1, {-0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec S(static_cast<size_t>(c.m), kNaN);
        mat_sub_mult(c.P.data(), c.Q.data(), c.R.data(), S.data(), c.m, c.a);
        for (size_t i = 0; i < S.size(); ++i) {
            EXPECT_EQ(S[i], c.S[i]);
            EXPECT_EQ(std::signbit(S[i]), std::signbit(c.S[i]));
        }
    }
}

TEST(MatScatterRows, SumsRowsThatShareATarget) {
    const int idx[] = {0, 1, 1, 2};
    const Vec Q = {1, 2, 3, 4};
    Vec V(3, kNaN);  // cleared first
    mat_scatter_rows(idx, Q.data(), V.data(), 3, 4, 1);
    EXPECT_EQ(V, (Vec{1, 5, 4}));
}

TEST(MatScatterRows, FoldsASymmetricMatrixOntoItsDistinctElements) {
    // The 3x3 symmetric (a b c; b d e; c e f) stacked, two columns (the second
    // ten times the first), folded by the map (0 1 2; 1 3 4; 2 4 5).
    const int idx[] = {0, 1, 2, 1, 3, 4, 2, 4, 5};
    const double a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    const double M[] = {a, b, c, b, d, e, c, e, f};
    Vec Q;
    for (double x : M) {
        Q.push_back(x);
        Q.push_back(10 * x);
    }
    Vec V(12, kNaN);
    mat_scatter_rows(idx, Q.data(), V.data(), 6, 9, 2);
    EXPECT_EQ(V, (Vec{a, 10 * a, 2 * b, 20 * b, 2 * c, 20 * c, d, 10 * d, 2 * e, 20 * e, f, 10 * f}));
}

TEST(MatVec, StacksColumns) {
    const Vec A = {1, 2, 3, 4, 5, 6};
    Vec v(6, kNaN);
    mat_vec(A.data(), v.data(), 2, 3);
    EXPECT_EQ(v, (Vec{1, 4, 2, 5, 3, 6}));
}

TEST(Elementwise, ValuesAndArgumentOrder) {
    const Vec A = {1, 2, 3, 4, 5, 6}, B = {10, 20, 30, 40, 50, 60};
    Vec C(6, kNaN);
    mat_add(A.data(), B.data(), C.data(), 2, 3);
    EXPECT_EQ(C, (Vec{11, 22, 33, 44, 55, 66}));
    mat_sub(A.data(), B.data(), C.data(), 2, 3);
    EXPECT_EQ(C, (Vec{-9, -18, -27, -36, -45, -54}));
    Vec X = B;
    mat_add_to(A.data(), X.data(), 2, 3);
    EXPECT_EQ(X, (Vec{11, 22, 33, 44, 55, 66}));
    X = B;
    mat_sub_from(A.data(), X.data(), 2, 3);
    EXPECT_EQ(X, (Vec{9, 18, 27, 36, 45, 54}));
    mat_copy(A.data(), X.data(), 2, 3);
    EXPECT_EQ(X, A);
    mat_transpose(A.data(), X.data(), 2, 3);
    EXPECT_EQ(X, (Vec{1, 4, 2, 5, 3, 6}));
    mat_scale(-0.5, X.data(), 3, 2);
    EXPECT_EQ(X, (Vec{-0.5, -2, -1, -2.5, -1.5, -3}));
    mat_zero(X.data(), 2, 3);
    EXPECT_EQ(X, Vec(6, 0.0));
}

TEST(Elementwise, ZeroDimensionTouchesNothing) {
    const Vec A = {1, 2};
    for (auto [m, n] : {std::pair{0, 2}, std::pair{2, 0}}) {
        Vec B = {7, 8}, C = {9, 9};
        mat_zero(B.data(), m, n);
        mat_copy(A.data(), B.data(), m, n);
        mat_transpose(A.data(), B.data(), m, n);
        mat_scale(3.0, B.data(), m, n);
        mat_add(A.data(), A.data(), C.data(), m, n);
        mat_sub(A.data(), A.data(), C.data(), m, n);
        mat_add_to(A.data(), B.data(), m, n);
        mat_sub_from(A.data(), B.data(), m, n);
        mat_vec(A.data(), C.data(), m, n);
        EXPECT_EQ(B, (Vec{7, 8}));
        EXPECT_EQ(C, (Vec{9, 9}));
    }
}

}  // namespace
