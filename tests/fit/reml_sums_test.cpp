// The REML criterion of the core against the dense marginal covariance of
// all observed values (reference/reml_dense.h), its gradient against central
// differences of that criterion and its Hessian against central differences
// of the gradient, and its bits at several numbers of threads; for shapes
// with one and two outcomes and missing values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/array_input.h"
#include "fit/reml_sums.h"
#include "profile/description.h"
#include "profile/runtime_dims.h"
#include "reference/reml_dense.h"
#include "support/general_data.h"

using namespace mlfs;

namespace {

// Simulates data for each profile and sets sum_reml beside dense_reml at the same parameters. make
// fills a Case with parameters and data, and reml_at evaluates the sums at a given vector of
// covariances. cov_of and params_of translate between the matrices and that vector; they must keep
// one order, or a step in element k would move different parameters in the two functions. The
// checks build on each other: the criterion and its gradient rest on the dense value, the Hessian
// on the gradient.
const char* const kProfiles[] = {"test_gen_one_kind", "test_gen_two_outcomes", "test_gen_two_level2",
                                 "test_gen_bivariate", "test_gen_no_fixed"};

Shape shape(const std::string& name) {
    return shape_of(read_profile_description(std::string(MLFS_SOURCE_DIR) + "/tests/profiles/" +
                                             name + ".profile"));
}

// The covariance parameters of p as theta holds them after alpha, and back.
std::vector<double> cov_of(const RuntimeDims& dm, const GeneralParams& p) {
    // Upper triangles row by row, v2 before sgRR before sgCC. A 2 by 2 matrix with rows (a, b) and
    // (b, c) gives a, b, c; a kind without outcomes has n = 0 and gives nothing.
    std::vector<double> c;
    for (auto [v, n] : {std::pair{&p.v2, dm.d2}, std::pair{&p.sgRR, dm.R.nY}, std::pair{&p.sgCC, dm.C.nY}})
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) c.push_back((*v)[i * n + j]);
    return c;
}

GeneralParams params_of(const RuntimeDims& dm, const GeneralParams& base, const std::vector<double>& c) {
    GeneralParams p = base;
    size_t k = 0;
    // The same order as in cov_of. Each value goes to both triangles, so a step in an off-diagonal
    // element moves its mirror too and the matrix stays symmetric.
    for (auto [v, n] : {std::pair{&p.v2, dm.d2}, std::pair{&p.sgRR, dm.R.nY}, std::pair{&p.sgCC, dm.C.nY}})
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) (*v)[i * n + j] = (*v)[j * n + i] = c[k++];
    return p;
}

struct Case {
    RuntimeDims dm;
    GeneralParams p;
    UnitStore store;
};

void make(Case& c, int J, std::uint64_t seed) {
    c.p = example_params(c.dm, seed);
    const GeneralTables t = simulate_general(c.dm, c.p, J, 5, 0.25, seed + 1);
    store_from_arrays(c.store, c.dm, t.level2(), t.level1(0), t.level1(1));
}

// cov stands in for the covariances of c.p, while alpha is c.p's in each call, so two calls on one
// Case differ only by cov and the number of threads.
RemlSums reml_at(const Case& c, const std::vector<double>& cov, int threads) {
    WorkerPool pool(threads);
    RemlSums s;
    EXPECT_EQ(sum_reml(c.dm, c.store, pool, c.p.alpha.data(), cov.data(), s), reml_ok);
    return s;
}

class RemlShape : public ::testing::TestWithParam<const char*> {};

TEST_P(RemlShape, CriterionAndGlsAreThoseOfTheDenseMarginalCovariance) {
    Case c{RuntimeDims(shape(GetParam())), {}, {}};
    make(c, 30, 7);
    const RemlSums s = reml_at(c, cov_of(c.dm, c.p), 1);
    const DenseReml d = dense_reml(c.dm, c.store, c.p);
    EXPECT_NEAR(s.f, d.f, 1e-10 * std::fabs(d.f));
    for (int a = 0; a < c.dm.nalpha; ++a) EXPECT_NEAR(s.alpha[a], d.alpha[a], 1e-9 * (1.0 + std::fabs(d.alpha[a]))) << a;
    // C, the covariance of the GLS estimate given the covariances.
    for (size_t k = 0; k < d.C.size(); ++k) EXPECT_NEAR(s.C[k], d.C[k], 1e-9 * std::fabs(d.C[k]) + 1e-14) << k;
}

TEST_P(RemlShape, GradientAndHessianAreCentralDifferences) {
    Case c{RuntimeDims(shape(GetParam())), {}, {}};
    make(c, 20, 13);
    const std::vector<double> cov = cov_of(c.dm, c.p);
    const int nt = static_cast<int>(cov.size());
    const RemlSums s = reml_at(c, cov, 1);
    // Truncation costs the central difference an error of order h^2 = 1e-10, and rounding one of
    // about 1e-16 |f| / h = 1e-11 |f|. A much smaller h would let the rounding grow.
    const double h = 1e-5;
    for (int k = 0; k < nt; ++k) {
        std::vector<double> up = cov, down = cov;
        up[k] += h;
        down[k] -= h;
        const double g = (dense_reml(c.dm, c.store, params_of(c.dm, c.p, up)).f -
                          dense_reml(c.dm, c.store, params_of(c.dm, c.p, down)).f) / (2.0 * h);
        EXPECT_NEAR(s.g[k], g, 1e-6 * (1.0 + std::fabs(g))) << "parameter " << k;
        // Both gradients come from sum_reml itself, so H is tested against g, which the line above
        // ties to the dense criterion. One pair of steps in parameter k gives the whole column k.
        const RemlSums su = reml_at(c, up, 1), sd = reml_at(c, down, 1);
        for (int j = 0; j < nt; ++j) {
            const double d = (su.g[j] - sd.g[j]) / (2.0 * h);
            // The loops visit both triangles, so H has to be filled as a full nt by nt matrix.
            EXPECT_NEAR(s.H[static_cast<size_t>(j) * nt + k], d, 1e-5 * (1.0 + std::fabs(d)))
                << "element " << j << ", " << k;
        }
    }
}

TEST_P(RemlShape, SameBitsOnAnyNumberOfThreads) {
    Case c{RuntimeDims(shape(GetParam())), {}, {}};
    make(c, 200, 29);
    const std::vector<double> cov = cov_of(c.dm, c.p);
    const RemlSums one = reml_at(c, cov, 1);
    // Floating-point addition is not associative: equal bits need partial sums that are formed and
    // combined in a way that does not depend on the number of threads. 200 units do not divide
    // evenly among 3 or 7.
    for (int threads : {2, 3, 7}) {
        const RemlSums m = reml_at(c, cov, threads);
        // memcmp compares the bits and so tells 0.0 from -0.0, which == would accept as equal.
        EXPECT_EQ(std::memcmp(&one.f, &m.f, sizeof(double)), 0) << threads;
        for (const auto& [a, b] : {std::pair{&one.g, &m.g}, std::pair{&one.H, &m.H}, std::pair{&one.alpha, &m.alpha}})
            EXPECT_EQ(std::memcmp(a->data(), b->data(), a->size() * sizeof(double)), 0) << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, RemlShape, ::testing::ValuesIn(kProfiles));

}  // namespace
