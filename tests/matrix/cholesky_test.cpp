// Cholesky factor, inverse and determinant: a worked 2x2 case, the identities
// on random positive-definite matrices, the pivot test and its printout.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "matrix/cholesky.h"
#include "matrix/ops.h"

using namespace mlfs;

namespace {

using Vec = std::vector<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Chol, WorkedTwoByTwo) {
    const double s = std::sqrt(2.0);
    // The upper triangle is never read: NaN there changes nothing.
    for (const Vec& x : {Vec{4, 2, 2, 3}, Vec{4, 99, 2, 3}, Vec{4, kNaN, 2, 3}}) {
        Vec L(4, kNaN);
        ASSERT_EQ(chol(x.data(), L.data(), 2), -1);
        EXPECT_EQ(L, (Vec{2, 0, 1, s}));

        // det = (2*2) * (s*s); s*s is 2 + 2^-51, so the double is not exactly 8.
        EXPECT_EQ(chol_det(L.data(), 2), 4.0 * (s * s));
        EXPECT_DOUBLE_EQ(chol_det(L.data(), 2), 8.0);

        // The inverse (0.375 -0.25; -0.25 0.5), as the two substitutions
        // round it: W = inverse of L, then X = inverse of L' times W.
        const double x11 = (1.0 / s) / s;
        const double x10 = (-0.5 / s) / s;
        const double expect[] = {(0.5 - 1.0 * x10) / 2.0, (0.0 - 1.0 * x11) / 2.0, x10, x11};
        Vec X(4, kNaN);
        ASSERT_EQ(pd_inverse(x.data(), X.data(), 2), 1);
        const double exact[] = {0.375, -0.25, -0.25, 0.5};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(X[static_cast<size_t>(i)], expect[i]) << i;
            EXPECT_NEAR(X[static_cast<size_t>(i)], exact[i], 1e-15) << i;
        }
    }
}

// A B' B / n + I with B uniform on (-1, 1): well conditioned for any n.
Vec random_spd(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Vec B(static_cast<size_t>(n * n)), A(static_cast<size_t>(n * n));
    for (double& b : B) b = u(gen);
    mat_aat(B.data(), A.data(), n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) A[static_cast<size_t>(i * n + j)] = A[static_cast<size_t>(i * n + j)] / n + (i == j ? 1.0 : 0.0);
    return A;
}

double max_abs(const Vec& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST(Chol, IdentitiesOnRandomPositiveDefinite) {
    // 7 uses the inline work space of the factor and the inverse, 89 the heap.
    for (int n : {1, 7, 89}) {
        SCOPED_TRACE(n);
        const Vec A = random_spd(n, 1000u + static_cast<unsigned>(n));
        const size_t nn = static_cast<size_t>(n * n);

        Vec L(nn, kNaN);
        ASSERT_EQ(chol(A.data(), L.data(), n), -1);
        for (int i = 0; i < n; ++i) {
            EXPECT_GT(L[static_cast<size_t>(i * n + i)], 0.0);
            for (int j = i + 1; j < n; ++j) ASSERT_EQ(L[static_cast<size_t>(i * n + j)], 0.0) << i << "," << j;
        }
        Vec Lt(nn), LLt(nn), diff(nn);
        mat_transpose(L.data(), Lt.data(), n, n);
        mat_mult(L.data(), Lt.data(), LLt.data(), n, n, n);
        mat_sub(LLt.data(), A.data(), diff.data(), n, n);
        EXPECT_LE(max_abs(diff), 1e-12 * max_abs(A));

        Vec Ainv(nn, kNaN), prod(nn);
        ASSERT_EQ(pd_inverse(A.data(), Ainv.data(), n), 1);
        mat_mult(A.data(), Ainv.data(), prod.data(), n, n, n);
        for (int i = 0; i < n; ++i) prod[static_cast<size_t>(i * n + i)] -= 1.0;
        EXPECT_LE(max_abs(prod), 1e-12);

        // The entry points agree with each other and with the factor.
        const double det = chol_det(L.data(), n);
        EXPECT_GT(det, 0.0);
        EXPECT_EQ(pd_det(A.data(), n), det);
        Vec Ainv2(nn, kNaN), X(nn, kNaN);
        EXPECT_EQ(pd_inverse_det(A.data(), Ainv2.data(), n), det);
        EXPECT_EQ(Ainv2, Ainv);
        chol_inverse(L.data(), X.data(), n);
        EXPECT_EQ(X, Ainv);
    }
}

TEST(Chol, DeterminantMultipliesBySquares) {
    // Diagonal (sqrt 3, 3): d = (1 * (a*a)) * (b*b). Multiplying by each
    // factor in turn, or squaring the product of the diagonal, rounds to
    // other doubles (found by a search over sqrt(k) pairs).
    const double a = std::sqrt(3.0), b = 3.0;
    const double L[] = {a, kNaN, 7.0, b};  // only the diagonal is read
    const double by_squares = (1.0 * (a * a)) * (b * b);
    EXPECT_EQ(chol_det(L, 2), by_squares);
    ASSERT_NE(by_squares, (((1.0 * a) * a) * b) * b);
    ASSERT_NE(by_squares, (a * b) * (a * b));
}

// Captures what `f` prints on standard output.
template <class F>
std::string stdout_of(F f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(Chol, FailingPivotIsReportedAndRefused) {
    struct Case {
        const char* what;
        Vec x;
        int n;
        int row;  // the failing row that chol returns
        std::string text;
    };
    const std::vector<Case> cases = {
        {"indefinite 2x2", {1, 2, 2, 1}, 2, 1,
         "\nRow i = 1 causes singularity with L(i,i)=-3.000000, x(i,i)=1.000000 in chol()!\n"
         "\n L(i,j=0)=2.000000\n"},
        {"pivot exactly 1e-20", {1e-20}, 1, 0,
         "\nRow i = 0 causes singularity with L(i,i)=0.000000, x(i,i)=0.000000 in chol()!\n"},
        {"negative 1x1", {-4}, 1, 0,
         "\nRow i = 0 causes singularity with L(i,i)=-4.000000, x(i,i)=-4.000000 in chol()!\n"},
        {"singular third row", {4, 2, 2, 2, 5, 1, 2, 1, 1}, 3, 2,
         "\nRow i = 2 causes singularity with L(i,i)=0.000000, x(i,i)=1.000000 in chol()!\n"
         "\n L(i,j=0)=1.000000\n"
         "\n L(i,j=1)=0.000000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec L(c.x.size(), kNaN);
        std::string lines;
        EXPECT_EQ(stdout_of([&] { EXPECT_EQ(chol(c.x.data(), L.data(), c.n, &lines), c.row); }), "");
        EXPECT_EQ(lines, c.text);
        // Without a place for its lines the factor fails silently.
        EXPECT_EQ(stdout_of([&] { EXPECT_EQ(chol(c.x.data(), L.data(), c.n), c.row); }), "");

        // The entry points give the same lines and leave the output alone.
        Vec out(c.x.size(), 42.0);
        lines.clear();
        EXPECT_EQ(pd_inverse(c.x.data(), out.data(), c.n, &lines), 0);
        EXPECT_EQ(lines, c.text);
        lines.clear();
        EXPECT_EQ(pd_inverse_det(c.x.data(), out.data(), c.n, &lines), 0.0);
        EXPECT_EQ(lines, c.text);
        EXPECT_EQ(out, Vec(c.x.size(), 42.0));
        lines.clear();
        EXPECT_EQ(pd_det(c.x.data(), c.n, &lines), 0.0);
        EXPECT_EQ(lines, c.text);
    }
}

// The message of a pivot near -1e300 is longer than any fixed buffer it was
// once formatted into (two "%lf" of 300 digits): it is whole, and nothing past
// it is read (the over-read that AddressSanitizer found as a READ of size 681).
TEST(Chol, MessageOverreadOfLongValues) {
    // printf's "%lf" as the standard library's exact fixed notation writes it.
    const auto fixed = [](double v) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        return std::string(buf, r.ptr);
    };
    const Vec x = {1e280, 1e280, 1e280, -1e300};
    Vec L(4, kNaN);
    std::string lines = "before";
    EXPECT_EQ(chol(x.data(), L.data(), 2, &lines), 1);
    const std::string expect = "before\nRow i = 1 causes singularity with L(i,i)=" + fixed(L[3]) +
                               ", x(i,i)=" + fixed(-1e300) + " in chol()!\n" + "\n L(i,j=0)=" +
                               fixed(L[2]) + "\n";
    EXPECT_GT(expect.size(), 640u);
    EXPECT_EQ(lines, expect);
}

TEST(Chol, FailedFactorKeepsTheCompletedRows) {
    // Row 1 fails (pivot -3): row 0 is complete, row 1 holds L(1,0) and the
    // pivot, the rest of row 1 and row 2 are untouched.
    const double x[] = {1, 2, 0, 2, 1, 0, 0, 0, 1};
    Vec L(9, 99.0);
    (void)stdout_of([&] { EXPECT_EQ(chol(x, L.data(), 3), 1); });
    EXPECT_EQ(L, (Vec{1, 0, 0, 2, -3, 99, 99, 99, 99}));
}

TEST(Chol, NotANumberFails) {
    // A NaN on the diagonal, or below it (making the pivot NaN).
    for (const Vec& x : {Vec{kNaN}, Vec{1, 0, kNaN, 1}}) {
        const int n = x.size() == 1 ? 1 : 2;
        Vec L(x.size(), 0.0);
        std::string text;
        EXPECT_EQ(chol(x.data(), L.data(), n, &text), n - 1);
        const std::string head = "\nRow i = " + std::to_string(n - 1) + " causes singularity with L(i,i)=";
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_NE(text.find("nan"), std::string::npos) << text;
    }
}

TEST(Chol, PivotBound) {
    const double fails[] = {1e-20}, passes[] = {2e-20};
    double L[1] = {kNaN}, inv[1] = {kNaN};
    (void)stdout_of([&] { EXPECT_EQ(chol(fails, L, 1), 0); });
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(chol(passes, L, 1), -1); }), "");
    EXPECT_EQ(L[0], std::sqrt(2e-20));
    EXPECT_EQ(pd_inverse(passes, inv, 1), 1);
    EXPECT_EQ(inv[0], (1.0 / L[0]) / L[0]);
}

TEST(Chol, EmptyMatrix) {
    double dummy[1] = {42.0};
    const std::string text = stdout_of([&] {
        EXPECT_EQ(chol(dummy, dummy, 0), -1);
        EXPECT_EQ(pd_inverse(dummy, dummy, 0), 0);
        EXPECT_EQ(pd_det(dummy, 0), 0.0);
        EXPECT_EQ(pd_inverse_det(dummy, dummy, 0), 0.0);
    });
    EXPECT_EQ(text, "");
    EXPECT_EQ(dummy[0], 42.0);
}

}  // namespace
