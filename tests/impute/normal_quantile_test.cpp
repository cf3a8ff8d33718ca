// The normal quantile against R's qnorm(), its symmetry and edges, and the
// distribution of a stream's draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "impute/counter_rng.h"
#include "impute/normal_quantile.h"

using namespace mlfs;

namespace {

// R 4.2.2's qnorm (the same algorithm), each value from
// sprintf("%.17g", qnorm(p)). The table covers the centre, both of its
// edges (0.075, 0.925), the inner tails on either side of exp(-25) (2e-11,
// 1e-12), the far tail and the stream's extreme uniforms 2^-53, 1 - 2^-53.
struct Reference {
    double p, q;
};
const Reference kQnorm[] = {
    {1e-300, -37.047096299361201},
    {1e-20, -9.2623400897984052},
    {1e-12, -7.0344838253011321},
    {2e-11, -6.604077590405633},
    {1e-5, -4.2648907939228256},
    {0.01, -2.3263478740408408},
    {0.025, -1.9599639845400538},
    {0.075, -1.4395314709384557},
    {0.3, -0.52440051270804067},
    {0.5, 0.0},
    {0.7, 0.52440051270804067},
    {0.925, 1.4395314709384559},
    {0.975, 1.9599639845400536},
    {0.99999, 4.2648907939238399},
    {0x1p-53, -8.2095361516013856},
    {1.0 - 0x1p-53, 8.2095361516013856},
};

TEST(NormalQuantile, MatchesR) {
    for (const Reference& r : kQnorm)
        EXPECT_LE(std::fabs(normal_quantile(r.p) - r.q), 1e-15 * std::fabs(r.q)) << r.p;
}

TEST(NormalQuantile, Antisymmetric) {
    // Where 1 - p is exact (p a multiple of 2^-53), q(1 - p) = -q(p) to the
    // last bit, in every region: beyond exp(-25) (2^-37 and below), the inner
    // tail, and the centre (from 5/64 in).
    for (double p : {0x1p-53, 0x3p-53, 0x1p-45, 0x1p-37, 0x1p-30, 0x1p-10, 0.0625, 0.0703125, 0.078125, 0.25,
                     0.375, 0.4990234375})
        EXPECT_EQ(normal_quantile(1.0 - p), -normal_quantile(p)) << p;
}

TEST(NormalQuantile, Edges) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(normal_quantile(0.0), -inf);
    EXPECT_EQ(normal_quantile(1.0), inf);
    for (double p : {-0.5, 1.5, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(normal_quantile(p))) << p;
    // The approximations meet at each switch (p - 1/2 = -0.425, p = exp(-25);
    // the upper ones follow by symmetry): the doubles next to it agree to a
    // few units in the last place. (Not monotone to the last bit there: the
    // algorithm itself, and R's qnorm with it, steps back by 2 ulps at 0.075.)
    for (double s : {0.075, std::exp(-25.0)}) {
        const double below = normal_quantile(std::nextafter(s, 0.0));
        const double above = normal_quantile(std::nextafter(s, 1.0));
        EXPECT_LE(std::fabs(above - below), 1e-15 * std::fabs(below)) << s;
    }
}

TEST(NormalStream, DrawsAreStandardNormal) {
    constexpr int n = 100000;
    NormalStream s(0x5eedull, 1u, 42, kUnitStream);
    std::vector<double> x(n);
    for (double& v : x) v = s.next();
    double sum = 0.0;
    for (double v : x) sum = sum + v;
    const double mean = sum / n;
    double ss = 0.0;
    for (double v : x) ss = ss + (v - mean) * (v - mean);
    const double var = ss / (n - 1);
    // Five standard errors: 1/sqrt(n) for the mean, sqrt(2/n) for the variance.
    EXPECT_NEAR(mean, 0.0, 5.0 / std::sqrt(n));
    EXPECT_NEAR(var, 1.0, 5.0 * std::sqrt(2.0 / n));
    // The share below a few quantiles, within five binomial standard errors.
    for (double p : {0.01, 0.1, 0.5, 0.9, 0.99}) {
        const double q = normal_quantile(p);
        const auto count = std::count_if(x.begin(), x.end(), [q](double v) { return v < q; });
        const double below = static_cast<double>(count) / n;
        EXPECT_NEAR(below, p, 5.0 * std::sqrt(p * (1.0 - p) / n)) << p;
    }
}

}  // namespace
