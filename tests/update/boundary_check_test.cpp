// The library's boundary check on small covariances whose answer is known
// by construction: a diagonal v2 (its smallest eigenvalue is its smallest
// variance, with that variance's standard error), a correlation of 1, a
// variance of 0, an eigenvalue within 1.96 of its se of 0, and a
// covariance of the estimates with a diagonal that is not positive.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "update/boundary_check.h"

using namespace mlfs;

namespace {

// Two fixed coefficients, then the three distinct elements of a 2 x 2 v2.
const int d2 = 2, nalpha = 2, npar = 5;

// cov: diagonal `diag` with a small off-diagonal element, to show that the
// se reads the v2 block only.
std::vector<double> cov_of(const std::vector<double>& diag) {
    std::vector<double> cov(npar * npar, 0.0);
    for (int k = 0; k < npar; ++k) cov[k * npar + k] = diag[k];
    cov[0 * npar + 2] = cov[2 * npar + 0] = 0.5;
    return cov;
}

TEST(BoundaryCheck, DiagonalV2HasItsSmallestVarianceWithThatVariancesSe) {
    const std::vector<double> v2 = {4.0, 0.0, 0.0, 0.25};
    const std::vector<double> cov = cov_of({1.0, 1.0, 0.09, 0.01, 0.0004});
    const FitBoundary b = fit_boundary(v2.data(), d2, cov.data(), npar, nalpha);
    EXPECT_EQ(b.v2.min_eigen, 0.25);
    EXPECT_EQ(b.v2.max_eigen, 4.0);
    EXPECT_EQ(b.v2.eigen_ratio, 0.0625);
    // g = (0, 0, 1) for the smallest eigenvalue, var(v2_22) = 0.0004.
    EXPECT_DOUBLE_EQ(b.v2.min_eigen_se, 0.02);
    EXPECT_EQ(b.v2.max_abs_cor, 0.0);
    EXPECT_EQ(b.v2.max_cor_i, -1);
    EXPECT_EQ(b.v2.flag(), nullptr);
    EXPECT_TRUE(b.nonpositive.empty());
}

struct FlagCase {
    const char* name;
    std::vector<double> v2, cov_diag;
    const char* flag;  // nullptr: none
    int nonpositive_variance;
    bool ratio, correlation, eigen_se;
    std::vector<int> nonpositive;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class BoundaryFlagCase : public ::testing::TestWithParam<FlagCase> {};

TEST_P(BoundaryFlagCase, RaisesTheFlagsOfItsRules) {
    const FlagCase& c = GetParam();
    const std::vector<double> cov = cov_of(c.cov_diag);
    const FitBoundary b = fit_boundary(c.v2.data(), d2, cov.data(), npar, nalpha);
    if (c.flag == nullptr)
        EXPECT_EQ(b.v2.flag(), nullptr);
    else
        EXPECT_STREQ(b.v2.flag(), c.flag);
    EXPECT_EQ(b.v2.nonpositive_variance, c.nonpositive_variance);
    EXPECT_EQ(b.v2.ratio_flag, c.ratio);
    EXPECT_EQ(b.v2.correlation_flag, c.correlation);
    EXPECT_EQ(b.v2.eigen_se_flag, c.eigen_se);
    EXPECT_EQ(b.nonpositive, c.nonpositive);
}

// The v2 block's variances 1e-10: every eigenvalue above 0 here is many se from 0.
const std::vector<double> small_se = {1.0, 1.0, 1e-10, 1e-10, 1e-10};

INSTANTIATE_TEST_SUITE_P(
    Rules, BoundaryFlagCase,
    ::testing::Values(
        // Eigenvalues 1.5 and 0.5, se small: inside.
        FlagCase{"Inside", {1.0, 0.5, 0.5, 1.0}, small_se, nullptr, -1, false, false, false, {}},
        // Correlation 0.9995, within 1e-3 of 1; the eigenvalue ratio 2.5e-4 is above its bound.
        FlagCase{"CorrelationNearOne", {1.0, 0.9995, 0.9995, 1.0}, small_se,
                 boundary_singular_text, -1, false, true, false, {}},
        // Correlation exactly 1: singular by every rule (an eigenvalue of 0 is
        // within 1.96 se of 0 too).
        FlagCase{"CorrelationOne", {1.0, 1.0, 1.0, 1.0}, small_se, boundary_singular_text, -1, true,
                 true, true, {}},
        // var of the second row 0: no correlation is looked at.
        FlagCase{"ZeroVariance", {1.0, 0.0, 0.0, 0.0}, small_se, boundary_singular_text, 1, true,
                 false, true, {}},
        // Smallest eigenvalue 0.5, e = (1, -1)/sqrt(2), g = (1/2, -1, 1/2);
        // var = 0.25/4 + 0 + 0.25/4, se 0.354: 0.5 is within 1.96 se of 0.
        // The variance of 0 in the covariance is flagged apart.
        FlagCase{"EigenvalueWithinItsSe", {1.0, 0.5, 0.5, 1.0}, {1.0, 1.0, 0.25, 0.0, 0.25},
                 boundary_near_text, -1, false, false, true, {3}},
        // A diagonal of the covariance that is not positive, alone.
        FlagCase{"NonpositiveCovarianceDiagonal", {1.0, 0.5, 0.5, 1.0},
                 {1.0, -1e-4, 1e-6, 1e-6, 1e-6}, nullptr, -1, false, false, false, {1}}));

}  // namespace
