// The covariances on the scale of their Cholesky factors: the round trip,
// a semi-definite matrix's zero columns, and the Jacobian, gradient and
// Hessian on that scale against central differences of a normal
// log-likelihood, at a regular and at a singular v2.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cluster/cholesky_scale.h"
#include "matrix/fault.h"
#include "support/gaussian_loglik.h"

using namespace mlfs;
using mlfs_test::GaussianSample;
using mlfs_test::gaussian_loglik;

namespace {

// y (n x d) and z (nz x c): fixed irregular values.
GaussianSample sample_for(const ThetaLayout& layout, int n, int nz) {
    GaussianSample s;
    s.layout = layout;
    for (int t = 0; t < n; ++t)
        for (int i = 0; i < layout.d2; ++i) s.y.push_back(1.5 * std::sin(1.7 * t + 0.9 * i + 0.3) + 0.2 * i);
    for (int t = 0; t < nz; ++t)
        for (int i = 0; i < layout.nYC; ++i) s.z.push_back(0.8 * std::cos(2.3 * t + 1.1 * i));
    return s;
}

struct Point {
    const char* name;
    ThetaLayout layout;
    std::vector<double> phi;
};

// phi points: alpha, then the factors of v2, sgRR and sgCC by columns of L
// from the diagonal. The singular ones have a zero diagonal element in v2's
// factor (with a nonzero element below it in the 3 x 3 case).
std::vector<Point> points() {
    return {
        {"regular 2+1", {2, 2, 2, 1}, {0.3, -0.2, /*v2*/ 0.9, 0.4, 0.7, /*sgRR*/ 1.1, -0.3, 0.8, /*sgCC*/ 0.6}},
        {"singular 2+1", {2, 2, 2, 1}, {0.3, -0.2, /*v2*/ 0.9, 0.4, 0.0, /*sgRR*/ 1.1, -0.3, 0.8, /*sgCC*/ 0.6}},
        {"regular 3", {3, 3, 3, 0},
         {0.1, 0.2, -0.1, /*v2*/ 0.8, 0.3, -0.2, 0.6, 0.25, 0.5, /*sgRR*/ 1.0, 0.1, 0.2, 0.9, -0.1, 0.7}},
        {"singular 3", {3, 3, 3, 0},
         {0.1, 0.2, -0.1, /*v2*/ 0.8, 0.3, -0.2, 0.0, 0.25, 0.5, /*sgRR*/ 1.0, 0.1, 0.2, 0.9, -0.1, 0.7}},
    };
}

// f and its gradient on the phi scale at phi.
double f_of_phi(const GaussianSample& s, const std::vector<double>& phi, std::vector<double>* g_phi) {
    const int npar = s.layout.npar();
    std::vector<double> theta(npar), g(npar);
    theta_of_phi(s.layout, phi.data(), theta.data());
    double f = 0.0;
    EXPECT_TRUE(gaussian_loglik(s, theta.data(), f, g.data(), nullptr));
    if (g_phi) {
        g_phi->assign(npar, 0.0);
        gradient_to_phi(s.layout, phi.data(), g.data(), g_phi->data());
    }
    return f;
}

TEST(GaussianOracle, DerivativesMatchCentralDifferences) {
    for (const Point& p : points()) {
        SCOPED_TRACE(p.name);
        const GaussianSample s = sample_for(p.layout, 7, 5);
        const int npar = p.layout.npar();
        std::vector<double> theta(npar), g(npar), H(npar * npar), gp(npar), gm(npar);
        theta_of_phi(p.layout, p.phi.data(), theta.data());
        double f = 0.0, fp = 0.0, fm = 0.0;
        ASSERT_TRUE(gaussian_loglik(s, theta.data(), f, g.data(), H.data()));
        const double h = 1e-5;
        for (int l = 0; l < npar; ++l) {
            std::vector<double> tp = theta, tm = theta;
            tp[l] += h;
            tm[l] -= h;
            ASSERT_TRUE(gaussian_loglik(s, tp.data(), fp, gp.data(), nullptr));
            ASSERT_TRUE(gaussian_loglik(s, tm.data(), fm, gm.data(), nullptr));
            EXPECT_NEAR(g[l], (fp - fm) / (2 * h), 1e-6 * std::fmax(1.0, std::fabs(g[l]))) << l;
            for (int k = 0; k < npar; ++k)
                EXPECT_NEAR(H[k * npar + l], (gp[k] - gm[k]) / (2 * h), 1e-6 * std::fmax(1.0, std::fabs(H[k * npar + l])))
                    << k << "," << l;
        }
    }
}

TEST(CholeskyScale, FactorRoundTripAndZeroColumns) {
    // A positive definite V: phi -> theta -> phi gives the factor back.
    for (const Point& p : points()) {
        if (p.phi[p.layout.nalpha + 2] == 0.0 || p.phi[p.layout.nalpha + vech_index(1, 1, p.layout.d2)] == 0.0)
            continue;
        SCOPED_TRACE(p.name);
        const int npar = p.layout.npar();
        std::vector<double> theta(npar), back(npar);
        theta_of_phi(p.layout, p.phi.data(), theta.data());
        phi_of_theta(p.layout, theta.data(), back.data());
        for (int k = 0; k < npar; ++k) EXPECT_NEAR(back[k], p.phi[k], 1e-14) << k;
    }
    // Semi-definite V = u u' (rank 1, pivots 1 and 2 zero up to rounding):
    // its factor's columns 1 and 2 are exact zeros, and L L' is V again.
    const double u[] = {0.7, 1.3, -0.4};
    double V[6], phiV[6], again[6];
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) V[vech_index(i, j, 3)] = u[i] * u[j];
    ASSERT_EQ(factor_of_matrix(V, 3, phiV), -1);
    EXPECT_EQ(phiV[vech_index(1, 1, 3)], 0.0);
    EXPECT_EQ(phiV[vech_index(1, 2, 3)], 0.0);
    EXPECT_EQ(phiV[vech_index(2, 2, 3)], 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(phiV[vech_index(0, i, 3)], u[i], 1e-15);
    matrix_of_factor(phiV, 3, again);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(again[k], V[k], 1e-15) << k;
    // A zero variance in the middle: its column is zero, the next one is not.
    const double W[] = {2.0, 0.0, 1.0, /*(1,1)*/ 0.0, 0.0, /*(2,2)*/ 3.0};
    ASSERT_EQ(factor_of_matrix(W, 3, phiV), -1);
    EXPECT_EQ(phiV[vech_index(1, 1, 3)], 0.0);
    EXPECT_EQ(phiV[vech_index(1, 2, 3)], 0.0);
    EXPECT_DOUBLE_EQ(phiV[vech_index(2, 2, 3)], std::sqrt(2.5));
}

TEST(CholeskyScale, RefusesMatricesThatAreNotSemiDefinite) {
    struct Case {
        std::vector<double> vech;
        int n, row;
    } cases[] = {
        {{1.0, 2.0, 1.0}, 2, 1},       // correlation 2
        {{-1e-3}, 1, 0},               // a negative variance
        {{0.0, 1e-3, 1.0}, 2, 1},      // a covariance beside a zero variance
        {{1.0, 0.0, std::nan("")}, 2, 1},
    };
    for (const Case& c : cases) {
        std::vector<double> phiV(c.vech.size());
        EXPECT_EQ(factor_of_matrix(c.vech.data(), c.n, phiV.data()), c.row);
    }
    const ThetaLayout layout{1, 1, 2, 0};
    const double theta[] = {0.5, 1.0, 1.0, 2.0, 1.0};
    double phi[5];
    try {
        phi_of_theta(layout, theta, phi);
        FAIL() << "no fault";
    } catch (const Fault& f) {
        EXPECT_EQ(f.message, "sgRR is not positive semi-definite: it has no Cholesky factor");
    }
}

// The rank of a covariance by the rule of cholesky_scale.h (a pivot at most
// 1e-4 of the largest standard deviation is 0) on V = Q diag(lambda) Q' for
// a fixed rotation Q: eigenvalues 1e-12 of the largest count as 0, 1e-6 of
// it do not; the same at any scale of V; and the matrix of the factor at
// that rank is singular to exactly that rank and within 1e-6 of V.
TEST(CholeskyScale, RankWithinTheTolerance) {
    struct Case {
        double lambda[3];
        int rank;
    } cases[] = {
        {{4.0, 1.0, 0.25}, 3},   {{4.0, 1.0, 1e-6}, 3},   {{4.0, 1.0, 4e-12}, 2},
        {{4.0, 4e-11, 4e-12}, 1}, {{0.0, 0.0, 0.0}, 0},    {{4.0, 1.0, -1e-3}, -1},
    };
    // Q = rotations by 0.7 in the plane (0, 1) and by -1.1 in (1, 2).
    const double c1 = std::cos(0.7), s1 = std::sin(0.7), c2 = std::cos(-1.1), s2 = std::sin(-1.1);
    const double Q[3][3] = {{c1, -s1 * c2, s1 * s2}, {s1, c1 * c2, -c1 * s2}, {0.0, s2, c2}};
    for (const Case& c : cases)
        for (double scale : {1.0, 1e-8, 1e8}) {
            SCOPED_TRACE(std::to_string(c.lambda[2]) + " at scale " + std::to_string(scale));
            double V[6], near[6], exact[6];
            for (int i = 0; i < 3; ++i)
                for (int j = i; j < 3; ++j) {
                    double v = 0.0;
                    for (int k = 0; k < 3; ++k) v = v + Q[i][k] * scale * c.lambda[k] * Q[j][k];
                    V[vech_index(i, j, 3)] = v;
                }
            EXPECT_EQ(covariance_rank(V, 3), c.rank);
            ASSERT_EQ(near_at_rank(V, 3, near), c.rank);
            if (c.rank < 0) continue;
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(near[k], V[k], 1e-8 * 4.0 * scale) << k;
            ASSERT_EQ(factor_of_matrix(near, 3, exact), -1);
            int nonzero = 0;
            for (int k = 0; k < 3; ++k) nonzero += exact[vech_index(k, k, 3)] != 0.0;
            EXPECT_EQ(nonzero, c.rank);
        }
}

TEST(CholeskyScale, JacobianMatchesCentralDifferences) {
    for (const Point& p : points()) {
        SCOPED_TRACE(p.name);
        const int npar = p.layout.npar();
        std::vector<double> J(npar * npar), tp(npar), tm(npar);
        theta_jacobian(p.layout, p.phi.data(), J.data());
        // theta is quadratic in phi: central differences are exact but for rounding.
        const double h = 1e-3;
        for (int l = 0; l < npar; ++l) {
            std::vector<double> pp = p.phi, pm = p.phi;
            pp[l] += h;
            pm[l] -= h;
            theta_of_phi(p.layout, pp.data(), tp.data());
            theta_of_phi(p.layout, pm.data(), tm.data());
            for (int k = 0; k < npar; ++k) EXPECT_NEAR(J[k * npar + l], (tp[k] - tm[k]) / (2 * h), 1e-12) << k << "," << l;
        }
    }
}

TEST(CholeskyScale, GradientAndHessianMatchCentralDifferences) {
    for (const Point& p : points()) {
        SCOPED_TRACE(p.name);
        const GaussianSample s = sample_for(p.layout, 7, 5);
        const int npar = p.layout.npar();
        std::vector<double> theta(npar), g(npar), H(npar * npar), g_phi, H_phi(npar * npar), gp, gm;
        theta_of_phi(p.layout, p.phi.data(), theta.data());
        double f = 0.0;
        ASSERT_TRUE(gaussian_loglik(s, theta.data(), f, g.data(), H.data()));
        f_of_phi(s, p.phi, &g_phi);
        hessian_to_phi(p.layout, p.phi.data(), g.data(), H.data(), H_phi.data());
        const double h = 1e-5;
        for (int l = 0; l < npar; ++l) {
            std::vector<double> pp = p.phi, pm = p.phi;
            pp[l] += h;
            pm[l] -= h;
            const double fp = f_of_phi(s, pp, &gp), fm = f_of_phi(s, pm, &gm);
            EXPECT_NEAR(g_phi[l], (fp - fm) / (2 * h), 1e-6 * std::fmax(1.0, std::fabs(g_phi[l]))) << l;
            for (int k = 0; k < npar; ++k) {
                const double Hkl = H_phi[k * npar + l];
                EXPECT_NEAR(Hkl, (gp[k] - gm[k]) / (2 * h), 1e-6 * std::fmax(1.0, std::fabs(Hkl))) << k << "," << l;
                EXPECT_EQ(Hkl, H_phi[l * npar + k]) << k << "," << l;
            }
        }
    }
}

TEST(CholeskyScale, LowerBoundsOnTheFactorsDiagonals) {
    const double inf = std::numeric_limits<double>::infinity();
    const ThetaLayout layout{2, 2, 1, 2};
    ASSERT_EQ(layout.npar(), 2 + 3 + 1 + 3);
    const std::vector<double> expected{-inf, -inf, 0.0, -inf, 0.0, 0.0, 0.0, -inf, 0.0};
    EXPECT_EQ(phi_lower_bounds(layout), expected);
}

}  // namespace
