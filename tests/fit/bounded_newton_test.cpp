// The bounded Newton maximiser: quadratics with their maximum inside and
// outside the box, a negated Rosenbrock function from its non-concave
// region, a function the callback cannot evaluate on part of the domain,
// the same bytes twice, and a normal log-likelihood on the Cholesky scale
// whose maximum is a singular covariance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cluster/cholesky_scale.h"
#include "fit/bounded_newton.h"
#include "matrix/fault.h"
#include "support/gaussian_loglik.h"

using namespace mlfs;

namespace {

const double inf = std::numeric_limits<double>::infinity();

// f = 3 - (x - m)' A (x - m) / 2 with A positive definite and correlated.
const double A[9] = {4.0, 1.0, 0.5, 1.0, 3.0, 0.8, 0.5, 0.8, 2.0};

NewtonObjective quadratic(const std::vector<double>& m) {
    return [m](const double* x, double& f, double* g, double* H) {
        double r[3], s = 0.0;
        for (int i = 0; i < 3; ++i) r[i] = x[i] - m[i];
        for (int i = 0; i < 3; ++i) {
            double Ar = 0.0;
            for (int j = 0; j < 3; ++j) Ar += A[i * 3 + j] * r[j];
            g[i] = -Ar;
            s += r[i] * Ar;
        }
        for (int k = 0; k < 9; ++k) H[k] = -A[k];
        f = 3.0 - 0.5 * s;
        return true;
    };
}

// The maximiser of the quadratic with the coordinates of `fixed` at the
// values of x: solves A_FF x_F = A_FF m_F - A_FB (x_B - m_B) by elimination.
std::vector<double> conditional_maximum(const std::vector<double>& m, std::vector<double> x, const std::vector<int>& fixed) {
    std::vector<int> F;
    for (int i = 0; i < 3; ++i)
        if (std::find(fixed.begin(), fixed.end(), i) == fixed.end()) F.push_back(i);
    const int nf = static_cast<int>(F.size());
    std::vector<double> M(nf * nf), b(nf);
    for (int a = 0; a < nf; ++a) {
        b[a] = 0.0;
        for (int j = 0; j < 3; ++j) {
            const bool free_j = std::find(F.begin(), F.end(), j) != F.end();
            b[a] += A[F[a] * 3 + j] * (free_j ? m[j] : m[j] - x[j]);
        }
        for (int c = 0; c < nf; ++c) M[a * nf + c] = A[F[a] * 3 + F[c]];
    }
    for (int p = 0; p < nf; ++p)
        for (int r = p + 1; r < nf; ++r) {
            const double t = M[r * nf + p] / M[p * nf + p];
            for (int c = p; c < nf; ++c) M[r * nf + c] -= t * M[p * nf + c];
            b[r] -= t * b[p];
        }
    for (int p = nf - 1; p >= 0; --p) {
        double s = b[p];
        for (int c = p + 1; c < nf; ++c) s -= M[p * nf + c] * x[F[c]];
        x[F[p]] = s / M[p * nf + p];
    }
    return x;
}

TEST(BoundedNewton, Quadratics) {
    struct Case {
        const char* name;
        std::vector<double> m, lower, x0;
        std::vector<int> at_bound;
        int max_iterations;
    } cases[] = {
        // Inside: one Newton step is the maximum.
        {"inside", {1.0, 2.0, -1.0}, {-inf, 0.0, -inf}, {0.0, 0.5, 0.0}, {}, 1},
        // Starting on the bound, the gradient pulls the coordinate inside.
        {"leaves its bound", {1.0, 2.0, -1.0}, {-inf, 0.0, -inf}, {0.0, 0.0, 0.0}, {}, 2},
        // Outside in one coordinate: held at the bound, the others at the
        // conditional maximum.
        {"one bound", {1.0, -2.0, -1.0}, {-inf, 0.0, -inf}, {0.0, 1.0, 0.0}, {1}, 4},
        {"two bounds", {-1.0, -2.0, 3.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {0, 1}, 5},
        // A bound the maximum respects, beside one it does not.
        {"one of two", {0.5, -2.0, 3.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {1}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NewtonResult r = maximise_bounded(c.x0, c.lower, quadratic(c.m));
        EXPECT_EQ(r.stop, NewtonStop::converged);
        EXPECT_LE(r.iterations, c.max_iterations);
        EXPECT_EQ(r.at_bound, c.at_bound);
        const std::vector<double> expected = conditional_maximum(c.m, r.x, c.at_bound);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.x[i], expected[i], 1e-13) << i;
        for (int i : c.at_bound) {
            EXPECT_EQ(r.x[i], c.lower[i]) << i;  // the bound's value itself
            EXPECT_LT(r.g[i], 0.0) << i;
        }
        EXPECT_LE(r.projected_gradient, 1e-12);
    }
}

// f = -(100 (x1 - x0^2)^2 + (1 - x0)^2): its Hessian is indefinite away from
// the valley.
bool rosenbrock(const double* x, double& f, double* g, double* H) {
    const double a = x[1] - x[0] * x[0], b = 1.0 - x[0];
    f = -(100.0 * a * a + b * b);
    g[0] = 400.0 * x[0] * a + 2.0 * b;
    g[1] = -200.0 * a;
    H[0] = 400.0 * a - 800.0 * x[0] * x[0] - 2.0;
    H[1] = H[2] = 400.0 * x[0];
    H[3] = -200.0;
    return true;
}

TEST(BoundedNewton, RosenbrockFromTheNonConcaveRegion) {
    struct Case {
        const char* name;
        std::vector<double> lower, x0, expected;
        std::vector<int> at_bound;
    } cases[] = {
        {"free", {-inf, -inf}, {-1.2, 1.0}, {1.0, 1.0}, {}},
        {"bounded, inside", {-2.0, -inf}, {-1.2, 1.0}, {1.0, 1.0}, {}},
        // x0 >= 1.2: the maximum along the bound is x1 = 1.44.
        {"on its bound", {1.2, -inf}, {2.0, 1.0}, {1.2, 1.44}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NewtonIteration> seen;
        const NewtonResult r =
            maximise_bounded(c.x0, c.lower, rosenbrock, {}, [&](const NewtonIteration& it) { seen.push_back(it); });
        EXPECT_EQ(r.stop, NewtonStop::converged);
        EXPECT_EQ(r.at_bound, c.at_bound);
        EXPECT_NEAR(r.x[0], c.expected[0], 1e-9);
        EXPECT_NEAR(r.x[1], c.expected[1], 1e-9);
        EXPECT_LE(r.projected_gradient, 1e-8 * std::fmax(1.0, std::fabs(r.f)));
        // The monitor saw the start and each step, none lowering f by more
        // than its rounding.
        ASSERT_EQ(static_cast<int>(seen.size()), r.iterations + 1);
        for (int k = 1; k <= r.iterations; ++k) {
            EXPECT_EQ(seen[k].iteration, k);
            EXPECT_GE(seen[k].rise, -1e-13);
            EXPECT_EQ(seen[k].f - seen[k - 1].f, seen[k].rise);
        }
        EXPECT_EQ(seen.back().f, r.f);
        EXPECT_EQ(seen.back().projected_gradient, r.projected_gradient);
    }
}

// The normal log-likelihood of n values with mean mu and variance s, which
// the callback cannot evaluate at s <= 0; away from the maximum its
// Hessian in s is positive, so the damped steps overshoot into s < 0.
TEST(BoundedNewton, ShortensStepsTheCallbackRefuses) {
    const double n = 10.0, ybar = 0.7, S = 10.0;  // maximum at (0.7, 1)
    auto f = [&](const double* x, double& v, double* g, double* H) {
        const double mu = x[0], s = x[1];
        if (!(s > 0.0)) return false;
        const double Q = S + n * (mu - ybar) * (mu - ybar);
        v = -0.5 * n * std::log(s) - Q / (2.0 * s);
        g[0] = -n * (mu - ybar) / s;
        g[1] = -0.5 * n / s + Q / (2.0 * s * s);
        H[0] = -n / s;
        H[1] = H[2] = n * (mu - ybar) / (s * s);
        H[3] = 0.5 * n / (s * s) - Q / (s * s * s);
        return true;
    };
    for (double lower_s : {-inf, 0.0}) {
        SCOPED_TRACE(lower_s);
        NewtonOptions options;
        options.decrement_tolerance = 1e-26;
        const NewtonResult r = maximise_bounded({3.0, 6.0}, {-inf, lower_s}, f, options);
        EXPECT_EQ(r.stop, NewtonStop::converged);
        EXPECT_GT(r.refused, 0);
        EXPECT_NEAR(r.x[0], ybar, 1e-12);
        EXPECT_NEAR(r.x[1], S / n, 1e-12);
        EXPECT_TRUE(r.at_bound.empty());
    }
}

// Regression: the stop on the gradient depended on the coordinates' units.
// The normal log-likelihood of n values (sum of squares S about their mean
// ybar) with the variance in units of 1/scale, v = scale * s, from a start
// near the maximum (the mean at it, the variance 0.01 above): in units where
// the variance is large (scale 1e8) its gradient there is below the
// tolerance, and the stop on it took the start, 0.014 of v's standard error
// off. The decrement's stop puts both coordinates within 1e-6 of their
// standard errors of the maximum, whatever the scale.
TEST(BoundedNewton, StopsInTheSameStandardErrorsInAnyUnits) {
    const double n = 10.0, ybar = 0.7, S = 16.0;  // maximum at (0.7, 1.6)
    for (double scale : {1e-8, 1.0, 1e8}) {
        SCOPED_TRACE(scale);
        auto f = [&](const double* x, double& v, double* g, double* H) {
            const double mu = x[0], s = x[1] / scale;
            if (!(s > 0.0)) return false;
            const double Q = S + n * (mu - ybar) * (mu - ybar);
            v = -0.5 * n * std::log(s) - Q / (2.0 * s);
            g[0] = -n * (mu - ybar) / s;
            g[1] = (-0.5 * n / s + Q / (2.0 * s * s)) / scale;
            H[0] = -n / s;
            H[1] = H[2] = n * (mu - ybar) / (s * s) / scale;
            H[3] = (0.5 * n / (s * s) - Q / (s * s * s)) / (scale * scale);
            return true;
        };
        const NewtonResult r = maximise_bounded({0.7, 1.61 * scale}, {-inf, 0.0}, f);
        EXPECT_EQ(r.stop, NewtonStop::converged);
        EXPECT_GE(r.decrement, 0.0);
        EXPECT_LE(r.decrement, 1e-12);
        const double se_mu = std::sqrt(S / n / n), se_v = scale * S / n * std::sqrt(2.0 / n);
        EXPECT_LE(std::fabs(r.x[0] - ybar), 1e-6 * se_mu);
        EXPECT_LE(std::fabs(r.x[1] - scale * S / n), 1e-6 * se_v);
    }
}

TEST(BoundedNewton, SameBytesTwice) {
    auto run = [] {
        std::vector<double> trace;
        const NewtonResult r = maximise_bounded({-1.2, 1.0}, {-inf, -inf}, rosenbrock, {}, [&](const NewtonIteration& it) {
            trace.insert(trace.end(), {it.f, it.rise, it.projected_gradient, it.damping});
        });
        trace.insert(trace.end(), r.x.begin(), r.x.end());
        trace.push_back(r.f);
        return trace;
    };
    const std::vector<double> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

TEST(BoundedNewton, StopsWhenNoStepRises) {
    // A callback that refuses every point but the start.
    int calls = 0;
    auto f = [&](const double* x, double& v, double* g, double* H) {
        if (calls++ > 0) return false;
        v = -x[0] * x[0];
        g[0] = -2.0 * x[0];
        H[0] = -2.0;
        return true;
    };
    NewtonOptions options;
    options.max_halvings = 5;
    const NewtonResult r = maximise_bounded({1.0}, {-inf}, f, options);
    EXPECT_EQ(r.stop, NewtonStop::no_rise);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.refused, 6);
    EXPECT_EQ(r.x[0], 1.0);
}

TEST(BoundedNewton, RefusesABadStart) {
    const auto message = [](const std::vector<double>& x0, const std::vector<double>& lower) {
        try {
            maximise_bounded(x0, lower, [](const double*, double&, double*, double*) { return false; });
        } catch (const Fault& f) {
            return f.message;
        }
        return std::string("no fault");
    };
    EXPECT_EQ(message({1.0, -1.0}, {-inf, 0.0}), "bounded Newton: the start's coordinate 1 is below its bound");
    EXPECT_EQ(message({1.0}, {-inf, 0.0}), "bounded Newton: 2 lower bounds for 1 coordinates");
    EXPECT_EQ(message({1.0}, {0.0}), "bounded Newton: the function cannot be evaluated at the start");
}

// y_i ~ N(0, V + I) in two dimensions with the sample's second moment
// P diag(3, 0.5) P': the maximum over semi-definite V is 2 p1 p1' (the
// second eigenvalue clipped at 1), singular. On the Cholesky scale the
// factor's second diagonal element ends exactly at its bound 0.
TEST(BoundedNewton, SingularCovarianceOnTheCholeskyScale) {
    const double t = 0.4, c = std::cos(t), s = std::sin(t), a = std::sqrt(6.0);
    mlfs_test::GaussianSample sample;
    sample.layout = ThetaLayout{0, 2, 0, 0};
    sample.y = {a * c, a * s, -a * c, -a * s, -s, c, s, -c};
    sample.R = {1.0, 0.0, 0.0, 1.0};
    const ThetaLayout& layout = sample.layout;
    auto objective = [&](const double* phi, double& f, double* g, double* H) {
        double theta[3], gt[3], Ht[9];
        theta_of_phi(layout, phi, theta);
        if (!mlfs_test::gaussian_loglik(sample, theta, f, gt, Ht)) return false;
        gradient_to_phi(layout, phi, gt, g);
        hessian_to_phi(layout, phi, gt, Ht, H);
        return true;
    };
    const std::vector<double> lower = phi_lower_bounds(layout);
    const NewtonResult r = maximise_bounded({1.0, 0.0, 1.0}, lower, objective);
    EXPECT_EQ(r.stop, NewtonStop::converged);
    EXPECT_EQ(r.at_bound, std::vector<int>{2});
    EXPECT_EQ(r.x[2], 0.0);
    EXPECT_NEAR(r.x[0], std::sqrt(2.0) * c, 1e-8);
    EXPECT_NEAR(r.x[1], std::sqrt(2.0) * s, 1e-8);
}

}  // namespace
