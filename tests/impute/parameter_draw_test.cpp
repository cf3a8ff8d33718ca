// The working scale of the parameters and the draws made on it: the round
// trip, the Jacobian and the covariance of the working scale against central
// differences, the moments of many draws, the faults, and the same bytes from
// the same stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "impute/counter_rng.h"
#include "impute/parameter_draw.h"
#include "impute/working_scale.h"
#include "matrix/fault.h"
#include "matrix/quiet_cholesky.h"

using namespace mlfs;

namespace {

using Vec = std::vector<double>;

// Position of element (i, j) of a row-major matrix with n columns.
size_t at(int i, int j, int n) { return static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j); }

// The small model of the draws: two fixed effects, a 2 x 2 v2, one outcome
// of each kind.
const ThetaLayout kSmall{2, 2, 1, 1};
const Vec kSmallTheta{1.5, -0.3, 2.0, 0.6, 1.0, 0.8, 1.7};

// Sigma = D R D: standard errors sd, correlations s_i s_j rho between all
// pairs, s_i -1 for every third parameter and 1 for the others; positive
// definite for 0 <= rho < 1.
Vec covariance(const Vec& sd, double rho) {
    const int n = static_cast<int>(sd.size());
    Vec S(at(n, 0, n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double sign = (i % 3 == 0 ? -1.0 : 1.0) * (j % 3 == 0 ? -1.0 : 1.0);
            S[at(i, j, n)] = (i == j ? 1.0 : sign * rho) * sd[i] * sd[j];
        }
    return S;
}

// C C' (n x n) for the lower factor C.
Vec times_transpose(const Vec& C, int n) {
    Vec S(at(n, 0, n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += C[at(i, k, n)] * C[at(j, k, n)];
            S[at(i, j, n)] = s;
        }
    return S;
}

std::string fault_of(const ThetaLayout& layout, const Vec& theta, const Vec& Sigma) {
    try {
        prepare_parameter_draws(layout, theta, Sigma);
    } catch (const Fault& f) {
        return f.message;
    }
    return "";
}

TEST(WorkingScale, RoundTrip) {
    // Scales from 1e-6 to 1e6, correlations up to 0.95, and no sgCC.
    struct Case {
        ThetaLayout layout;
        Vec theta;
    };
    const Case cases[] = {
        {kSmall, kSmallTheta},
        {{1, 3, 2, 1}, {-4.25, 4.0, 1.9, -0.4, 1.0, 0.2, 2.5, 3e-6, -1e-6, 1e-6, 7e5}},
        {{0, 3, 1, 0}, {1e6, 9.5e5, 1e3, 1e6, 1e3, 2.0, 1e-6}},
        {{3, 1, 3, 2}, {0.0, 1e10, -2e-8, 5e-3, 1.0, 0.3, 0.2, 1.0, 0.1, 1.0, 2.0, -1.0, 3.0}},
    };
    for (const Case& c : cases) {
        const int npar = c.layout.npar();
        ASSERT_EQ(static_cast<int>(c.theta.size()), npar);
        Vec phi(static_cast<size_t>(npar)), back(static_cast<size_t>(npar));
        to_working_scale(c.layout, c.theta.data(), phi.data());
        from_working_scale(c.layout, phi.data(), back.data());
        for (int k = 0; k < c.layout.nalpha; ++k) EXPECT_EQ(back[k], c.theta[k]) << k;
        for (const CovarianceBlock& b : covariance_blocks(c.layout)) {
            const double* V = c.theta.data() + b.first;
            // A 1 x 1 variance is carried by its log, exactly.
            if (b.n == 1) {
                EXPECT_EQ(phi[b.first], std::log(V[0])) << b.name;
            }
            // Relative to sqrt(V_ii V_jj), to 1e-15 (about 5e-16 at most here,
            // the largest at V of 1e6, whose pivots make the trip through log
            // and exp).
            for (int i = 0; i < b.n; ++i)
                for (int j = i; j < b.n; ++j) {
                    const int k = b.first + vech_index(i, j, b.n);
                    const double scale = std::sqrt(V[vech_index(i, i, b.n)] * V[vech_index(j, j, b.n)]);
                    EXPECT_LE(std::fabs(back[k] - c.theta[k]), 1e-15 * scale) << b.name << " " << i << "," << j;
                }
        }
    }
}

TEST(WorkingScale, JacobianAgainstCentralDifferences) {
    // Blocks of working scales of order 1, 2 and 3 (any phi is valid).
    const Vec blocks[] = {{0.7}, {-0.4, 1.3, 0.9}, {0.2, -0.5, 0.8, -1.1, 0.3, 0.6}};
    for (const Vec& phi : blocks) {
        const int m = static_cast<int>(phi.size());
        const int n = m == 1 ? 1 : (m == 3 ? 2 : 3);
        Vec G(at(m, 0, m));
        cholesky_scale_jacobian(phi.data(), n, G.data());
        const double h = 1e-6;
        for (int l = 0; l < m; ++l) {
            Vec up = phi, down = phi, Vup(static_cast<size_t>(m)), Vdown(static_cast<size_t>(m));
            up[l] += h;
            down[l] -= h;
            matrix_of_cholesky_scale(up.data(), n, Vup.data());
            matrix_of_cholesky_scale(down.data(), n, Vdown.data());
            for (int k = 0; k < m; ++k)
                EXPECT_NEAR(G[at(k, l, m)], (Vup[k] - Vdown[k]) / (2 * h), 1e-8)
                    << "n " << n << " row " << k << " column " << l;
        }
    }
}

TEST(ParameterDraw, CovarianceOfTheWorkingScaleAgainstCentralDifferences) {
    // C C' = J Sigma J', J = dphi/dtheta by central differences of the map
    // itself: a 3 x 3 v2, a 2 x 2 sgRR and no sgCC.
    const ThetaLayout layout{2, 3, 2, 0};
    const Vec theta{0.5, -1.0, 2.0, 0.6, -0.3, 1.5, 0.4, 0.9, 1.2, 0.35, 0.8};
    const int npar = layout.npar();
    const Vec Sigma = covariance({0.1, 0.2, 0.3, 0.1, 0.1, 0.2, 0.05, 0.1, 0.15, 0.05, 0.1}, 0.4);
    const ParameterDraws d = prepare_parameter_draws(layout, theta, Sigma);

    Vec J(at(npar, 0, npar));
    for (int l = 0; l < npar; ++l) {
        const double h = 1e-6;
        Vec up = theta, down = theta, pu(static_cast<size_t>(npar)), pd(static_cast<size_t>(npar));
        up[l] += h;
        down[l] -= h;
        to_working_scale(layout, up.data(), pu.data());
        to_working_scale(layout, down.data(), pd.data());
        for (int k = 0; k < npar; ++k) J[at(k, l, npar)] = (pu[k] - pd[k]) / (2 * h);
    }
    Vec JS(at(npar, 0, npar), 0.0), want(at(npar, 0, npar), 0.0);
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j)
            for (int k = 0; k < npar; ++k)
                JS[at(i, j, npar)] += J[at(i, k, npar)] * Sigma[at(k, j, npar)];
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j)
            for (int k = 0; k < npar; ++k)
                want[at(i, j, npar)] += JS[at(i, k, npar)] * J[at(j, k, npar)];
    const Vec got = times_transpose(d.C, npar);
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j) {
            const double scale = std::sqrt(want[at(i, i, npar)] * want[at(j, j, npar)]);
            EXPECT_NEAR(got[at(i, j, npar)], want[at(i, j, npar)], 1e-8 * scale)
                << i << "," << j;
        }
    Vec phi(static_cast<size_t>(npar));
    to_working_scale(layout, theta.data(), phi.data());
    EXPECT_EQ(d.phi_hat, phi);
}

TEST(ParameterDraw, ManyDrawsMatchTheirNormal) {
    const int npar = kSmall.npar();
    const Vec Sigma = covariance({0.1, 0.05, 0.3, 0.1, 0.15, 0.08, 0.2}, 0.3);
    const ParameterDraws d = prepare_parameter_draws(kSmall, kSmallTheta, Sigma);
    const Vec S = times_transpose(d.C, npar);

    constexpr int n = 20000;
    Vec sum(static_cast<size_t>(npar), 0.0), cross(at(npar, 0, npar), 0.0);
    Vec theta(static_cast<size_t>(npar)), phi(static_cast<size_t>(npar));
    for (int m = 1; m <= n; ++m) {
        NormalStream stream(77u, static_cast<std::uint32_t>(m), 0, kParameterStream);
        // Every drawn covariance matrix is positive definite.
        ASSERT_TRUE(draw_parameters(d, stream, theta.data())) << m;
        for (const CovarianceBlock& b : covariance_blocks(kSmall)) {
            Vec scratch(static_cast<size_t>(b.n * (b.n + 1) / 2));
            ASSERT_EQ(cholesky_scale_of(theta.data() + b.first, b.n, scratch.data()), -1) << b.name << " " << m;
        }
        to_working_scale(kSmall, theta.data(), phi.data());
        for (int i = 0; i < npar; ++i) {
            const double e = phi[i] - d.phi_hat[i];
            sum[i] += e;
            for (int j = 0; j < npar; ++j) cross[at(i, j, npar)] += e * (phi[j] - d.phi_hat[j]);
        }
    }
    // Within five standard errors: sqrt(S_ii / n) for a mean, and
    // sqrt((S_ii S_jj + S_ij^2) / n) for a covariance about the known mean.
    for (int i = 0; i < npar; ++i) {
        const double Sii = S[at(i, i, npar)];
        EXPECT_NEAR(sum[i] / n, 0.0, 5.0 * std::sqrt(Sii / n)) << i;
        for (int j = 0; j < npar; ++j) {
            const double Sij = S[at(i, j, npar)], Sjj = S[at(j, j, npar)];
            EXPECT_NEAR(cross[at(i, j, npar)] / n, Sij, 5.0 * std::sqrt((Sii * Sjj + Sij * Sij) / n))
                << i << "," << j;
        }
    }
}

TEST(ParameterDraw, BlocksNearTheBoundaryAreDrawnOnTheCovarianceScale) {
    // A block keeps the log-Cholesky scale while every log pivot has an SE
    // of at most 1; else its working scale is theta's own elements, and the
    // working covariance's rows of that block are Sigma's.
    const Vec sd{0.1, 0.05, 0.3, 0.1, 0.15, 0.08, 0.2};
    Vec sgRR_small = kSmallTheta;  // sgRR 0.01 with SE 0.08: log SE 8
    sgRR_small[5] = 0.01;
    Vec v2_near = kSmallTheta;  // v2 = (2 1.99; 1.99 2): last pivot 0.02
    v2_near[3] = 1.99;
    v2_near[4] = 2.0;
    Vec sgCC_inside = kSmallTheta, sgCC_outside = kSmallTheta;  // sgCC with SE 0.2
    sgCC_inside[6] = 0.21;   // log SE 0.95: kept
    sgCC_outside[6] = 0.19;  // log SE 1.05
    using S = BlockScale;
    struct Case {
        const char* what;
        Vec theta;
        BlockScales scales;
    };
    const Case cases[] = {
        {"interior", kSmallTheta, kLogCholeskyScales},
        {"sgRR near 0", sgRR_small, {S::log_cholesky, S::covariance, S::log_cholesky}},
        {"v2 near singular", v2_near, {S::covariance, S::log_cholesky, S::log_cholesky}},
        {"sgCC 1.05 SE from 0", sgCC_inside, kLogCholeskyScales},
        {"sgCC 0.95 SE from 0", sgCC_outside, {S::log_cholesky, S::log_cholesky, S::covariance}},
    };
    const int npar = kSmall.npar();
    const Vec Sigma = covariance(sd, 0.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParameterDraws d = prepare_parameter_draws(kSmall, c.theta, Sigma);
        EXPECT_EQ(d.scales, c.scales);
        Vec phi(static_cast<size_t>(npar));
        to_working_scale(kSmall, c.theta.data(), phi.data(), c.scales);
        EXPECT_EQ(d.phi_hat, phi);
        const Vec S = times_transpose(d.C, npar);
        const auto blocks = covariance_blocks(kSmall);
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (c.scales[b] != BlockScale::covariance) continue;
            const int first = blocks[b].first, m = blocks[b].n * (blocks[b].n + 1) / 2;
            for (int k = first; k < first + m; ++k) {
                EXPECT_EQ(phi[k], c.theta[k]);
                for (int j = first; j < first + m; ++j)
                    EXPECT_NEAR(S[at(k, j, npar)], Sigma[at(k, j, npar)], 1e-14) << k << "," << j;
            }
        }
    }
}

TEST(ParameterDraw, AWorkingCovarianceThatFailsItsFactorFallsBackToTheCovarianceScale) {
    // Sigma with v2's elements (0,1) + (1,1) known to 1e-12 of their variance:
    // Sigma passes its factor's test, J Sigma J' on the log-Cholesky scale
    // (every log pivot's SE far below 1) does not. Every block is then drawn
    // on the covariance scale, whose working covariance is Sigma itself.
    const int npar = kSmall.npar();
    const Vec S0 = covariance({0.1, 0.05, 0.3, 0.1, 0.15, 0.08, 0.2}, 0.3);
    const Vec w{0, 0, 0, 1, 1, 0, 0};
    Vec Sw(static_cast<size_t>(npar), 0.0), Sigma(S0.size());
    double wSw = 0.0;
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j) Sw[i] += S0[at(i, j, npar)] * w[j];
    for (int i = 0; i < npar; ++i) wSw += w[i] * Sw[i];
    for (int i = 0; i < npar; ++i)
        for (int j = i; j < npar; ++j)
            Sigma[at(i, j, npar)] = Sigma[at(j, i, npar)] = S0[at(i, j, npar)] - (1.0 - 1e-12) * Sw[i] * Sw[j] / wSw;
    Vec C(Sigma.size());
    ASSERT_LT(quiet_cholesky(Sigma.data(), C.data(), npar), 0);

    const ParameterDraws d = prepare_parameter_draws(kSmall, kSmallTheta, Sigma);
    EXPECT_EQ(d.scales, (BlockScales{BlockScale::covariance, BlockScale::covariance, BlockScale::covariance}));
    EXPECT_EQ(d.phi_hat, kSmallTheta);
    EXPECT_EQ(d.C, C);
}

TEST(ParameterDraw, DrawsOnTheCovarianceScaleAreTheNormalCutToValidModels) {
    // sgRR 0.01 with SE 0.05 and no correlations: its draws, each drawn
    // again from the stream until the model is valid, follow the normal
    // truncated at 0 (mean mu + sigma lambda, variance sigma^2 (1 + a lambda
    // - lambda^2), a = -mu / sigma, lambda = phi(a) / (1 - Phi(a))); the
    // share of valid first draws is 1 - Phi(a).
    Vec theta = kSmallTheta;
    theta[5] = 0.01;
    const Vec Sigma = covariance({0.1, 0.05, 0.3, 0.1, 0.15, 0.05, 0.2}, 0.0);
    const ParameterDraws d = prepare_parameter_draws(kSmall, theta, Sigma);
    ASSERT_EQ(d.scales[1], BlockScale::covariance);

    constexpr int n = 20000;
    double sum = 0.0, squares = 0.0;
    int first_valid = 0;
    Vec drawn(static_cast<size_t>(kSmall.npar()));
    for (int m = 1; m <= n; ++m) {
        NormalStream stream(5u, static_cast<std::uint32_t>(m), 0, kParameterStream);
        bool valid = draw_parameters(d, stream, drawn.data());
        first_valid += valid;
        while (!valid) valid = draw_parameters(d, stream, drawn.data());
        ASSERT_GT(drawn[5], 0.0);
        sum += drawn[5];
        squares += drawn[5] * drawn[5];
    }
    const double mu = 0.01, sigma = 0.05, a = -mu / sigma;
    const double upper = 0.5 * std::erfc(a / std::sqrt(2.0));  // 1 - Phi(a)
    const double lambda = std::exp(-0.5 * a * a) / std::sqrt(2.0 * M_PI) / upper;
    const double mean = mu + sigma * lambda, var = sigma * sigma * (1.0 + a * lambda - lambda * lambda);
    const double got_mean = sum / n, got_var = squares / n - got_mean * got_mean;
    // Within five standard errors (that of a variance taken as sqrt(2 / n) var).
    EXPECT_NEAR(got_mean, mean, 5.0 * std::sqrt(var / n));
    EXPECT_NEAR(got_var, var, 5.0 * std::sqrt(2.0 / n) * var);
    EXPECT_NEAR(static_cast<double>(first_valid) / n, upper, 5.0 * std::sqrt(upper * (1.0 - upper) / n));
}

TEST(ParameterDraw, FaultsWhenNotPositiveDefinite) {
    const std::string boundary =
        "the covariance of the estimates is not positive definite (a boundary fit?): no proper imputations";
    const Vec Sigma = covariance({0.1, 0.05, 0.3, 0.1, 0.15, 0.08, 0.2}, 0.3);
    Vec zero_row = Sigma;  // an estimate with no variance: a boundary fit
    for (int k = 0; k < 7; ++k) zero_row[at(4, k, 7)] = zero_row[at(k, 4, 7)] = 0.0;
    Vec indefinite = covariance({0.1, 0.05, 0.3, 0.1, 0.15, 0.08, 0.2}, 0.0);
    indefinite[at(0, 1, 7)] = indefinite[at(1, 0, 7)] = 0.1 * 0.05 * 1.5;
    Vec dependent = Sigma;  // parameters 2 and 3 perfectly correlated
    for (int k = 0; k < 7; ++k) {
        dependent[at(3, k, 7)] = dependent[at(2, k, 7)];
        dependent[at(k, 3, 7)] = dependent[at(k, 2, 7)];
    }
    Vec nan = Sigma;
    nan[at(6, 6, 7)] = std::nan("");

    Vec v2_singular = kSmallTheta;  // v2 = (2 2; 2 2)
    v2_singular[3] = 2.0;
    v2_singular[4] = 2.0;
    Vec sgRR_zero = kSmallTheta;
    sgRR_zero[5] = 0.0;
    Vec sgCC_negative = kSmallTheta;
    sgCC_negative[6] = -1.7;

    struct Case {
        const char* what;
        Vec theta, Sigma;
        std::string message;
    };
    const Case cases[] = {
        {"zero row", kSmallTheta, zero_row, boundary},
        {"indefinite", kSmallTheta, indefinite, boundary},
        {"dependent", kSmallTheta, dependent, boundary},
        {"NaN", kSmallTheta, nan, boundary},
        {"v2", v2_singular, Sigma, "the estimate of v2 is not positive definite: no proper imputations"},
        {"sgRR", sgRR_zero, Sigma, "the estimate of sgRR is not positive definite: no proper imputations"},
        {"sgCC", sgCC_negative, Sigma, "the estimate of sgCC is not positive definite: no proper imputations"},
        {"sizes", Vec(6, 1.0), Sigma,
         "the parameter draws were given 6 estimates and a covariance of 49 elements for 7 parameters"},
    };
    for (const Case& c : cases) EXPECT_EQ(fault_of(kSmall, c.theta, c.Sigma), c.message) << c.what;
}

TEST(ParameterDraw, SameStreamSameBytes) {
    const int npar = kSmall.npar();
    const Vec Sigma = covariance({0.1, 0.05, 0.3, 0.1, 0.15, 0.08, 0.2}, 0.3);
    const ParameterDraws a = prepare_parameter_draws(kSmall, kSmallTheta, Sigma);
    const ParameterDraws b = prepare_parameter_draws(kSmall, kSmallTheta, Sigma);
    ASSERT_EQ(std::memcmp(a.C.data(), b.C.data(), sizeof(double) * a.C.size()), 0);
    for (std::uint32_t m = 1; m <= 3; ++m) {
        NormalStream s(123456789u, m, 0, kParameterStream), t(123456789u, m, 0, kParameterStream);
        NormalStream other(123456789u, m + 1, 0, kParameterStream);
        Vec x(static_cast<size_t>(npar)), y(static_cast<size_t>(npar)), z(static_cast<size_t>(npar));
        draw_parameters(a, s, x.data());
        draw_parameters(b, t, y.data());
        draw_parameters(a, other, z.data());
        EXPECT_EQ(std::memcmp(x.data(), y.data(), sizeof(double) * x.size()), 0) << m;
        EXPECT_NE(x, z) << m;
    }
}

}  // namespace
