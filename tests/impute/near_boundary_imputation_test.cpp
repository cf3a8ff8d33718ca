// Proper imputation of a fit near the boundary, through the library: a data
// set of 30 units (fixtures/near_boundary, drawn by
// bench/impute_boundary_coverage.R with seed 1) whose level-2 outcome has a
// residual variance given the unit's coefficients near 0. Its observed
// information is positive definite, but on the log-Cholesky scale the last
// pivot of v2 has a standard error far above 1, and imputation 1 drew
// exp(+-hundreds) for it: "under the parameters of imputation 1 the
// covariance of the missing level-2 outcomes given the others is not
// positive definite", and no imputation at all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mlfs/mlfs.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(MLFS_SOURCE_DIR) / "tests" / "impute" / "fixtures" / "near_boundary";

std::string take(mlfs_error* e) {
    if (e == nullptr) return "";
    std::string m = mlfs_error_message(e);
    mlfs_error_free(e);
    return m;
}

// The pivots of the symmetric n x n matrix with distinct elements vech
// (upper triangle row by row), by an unpivoted Cholesky factor.
std::vector<double> pivots(const double* vech, int n) {
    std::vector<double> V(static_cast<size_t>(n * n)), L(V.size(), 0.0), d(static_cast<size_t>(n));
    for (int i = 0, k = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++k) V[i * n + j] = V[j * n + i] = vech[k];
    for (int j = 0; j < n; ++j) {
        double s = V[j * n + j];
        for (int k = 0; k < j; ++k) s -= L[j * n + k] * L[j * n + k];
        d[j] = s;
        L[j * n + j] = std::sqrt(s);
        for (int i = j + 1; i < n; ++i) {
            double t = V[i * n + j];
            for (int k = 0; k < j; ++k) t -= L[i * n + k] * L[j * n + k];
            L[i * n + j] = t / L[j * n + j];
        }
    }
    return d;
}

TEST(ProperImputationNearTheBoundary, DrawsValidFiniteModelsWhereTheLogScaleOverflowed) {
    mlfs_error* e = nullptr;
    mlfs_shape* shape = nullptr;
    ASSERT_EQ(mlfs_shape_read((kFixture / "nb.profile").c_str(), &shape, &e), MLFS_OK) << take(e);
    mlfs_data* data = nullptr;
    ASSERT_EQ(mlfs_data_read(shape, (kFixture / "nbL2.dat").c_str(), (kFixture / "nbL1R.dat").c_str(), nullptr, 1,
                             &data, &e),
              MLFS_OK)
        << take(e);
    const int d2 = mlfs_shape_size(shape, "d2"), nalpha = mlfs_shape_size(shape, "nalpha");
    const int npar = mlfs_shape_size(shape, "npar");
    const int J = mlfs_data_count(data, "J"), NR = mlfs_data_count(data, "NR");
    ASSERT_EQ(d2, 3);
    ASSERT_EQ(npar, nalpha + 6 + 1);

    // The start values of nb.init: v2 = I, alpha = 0, sgRR = 1.
    std::vector<double> v2(static_cast<size_t>(d2 * d2)), alpha(static_cast<size_t>(nalpha)), sgRR(1);
    std::ifstream init(kFixture / "nb.init");
    for (std::vector<double>* v : {&v2, &alpha, &sgRR})
        for (double& x : *v) init >> x;
    ASSERT_TRUE(init);

    // As mlfs --profile fits the general model: SQUAREM cycles.
    mlfs_options o = mlfs_default_options();
    o.threads = 1;
    o.loop = MLFS_LOOP_SQUAREM;
    o.se = MLFS_SE_OBSERVED;
    mlfs_fit* fit = nullptr;
    ASSERT_EQ(mlfs_fit_new(data, v2.data(), alpha.data(), sgRR.data(), nullptr, &o, &fit, &e), MLFS_OK) << take(e);
    ASSERT_EQ(mlfs_fit_run(fit, nullptr, nullptr, &e), MLFS_OK) << take(e);
    // The observed information is positive definite: its inverse is there.
    std::vector<double> observed(static_cast<size_t>(npar * npar));
    ASSERT_EQ(mlfs_fit_covariances(fit, observed.data(), nullptr, &e), MLFS_OK) << take(e);

    std::vector<double> theta_hat(static_cast<size_t>(npar)), theta(theta_hat.size());
    ASSERT_EQ(mlfs_fit_impute(fit, 1, 1, MLFS_IMPUTE_FIXED, theta_hat.data(), nullptr, nullptr, nullptr, &e),
              MLFS_OK)
        << take(e);
    const std::vector<double> pivot_hat = pivots(theta_hat.data() + nalpha, d2);
    // Near the boundary: the last pivot is small against its standard error.
    ASSERT_LT(pivot_hat[2], 0.01);

    std::vector<double> y2(static_cast<size_t>(J)), yR(static_cast<size_t>(NR));
    for (int m = 1; m <= 20; ++m) {
        SCOPED_TRACE("imputation " + std::to_string(m));
        ASSERT_EQ(mlfs_fit_impute(fit, m, 1, MLFS_IMPUTE_PROPER, theta.data(), y2.data(), yR.data(), nullptr, &e),
                  MLFS_OK)
            << take(e);
        for (double x : theta) ASSERT_TRUE(std::isfinite(x));
        for (double x : y2) ASSERT_TRUE(std::isfinite(x));
        for (double x : yR) ASSERT_TRUE(std::isfinite(x));
        // A valid model, and one of the spread of the estimates: v2's pivots
        // positive and each within ten times the largest variance estimated
        // (the log scale drew them up to exp(+hundreds)); sgRR positive.
        const double largest = std::fmax(theta_hat[nalpha], std::fmax(theta_hat[nalpha + 3], theta_hat[nalpha + 5]));
        for (double p : pivots(theta.data() + nalpha, d2)) {
            EXPECT_GT(p, 0.0);
            EXPECT_LT(p, 10.0 * largest);
        }
        EXPECT_GT(theta[static_cast<size_t>(npar - 1)], 0.0);
    }
    mlfs_fit_free(fit);
    mlfs_data_free(data);
    mlfs_shape_free(shape);
}

}  // namespace
