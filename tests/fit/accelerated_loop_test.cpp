// The cycle of the accelerated loop on a pass map with a known fixed point:
// F moves every element of theta a share of the way towards theta* and the
// log-likelihood is minus the squared distance to it. The map records where
// each pass started, so the tests see which points the loop chose.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fit/accelerated_loop.h"
#include "cluster/parameter_set.h"
#include "matrix/ops.h"
#include "profile/model_profile.h"

using namespace mlfs;

namespace {

using Theta = std::vector<double>;

Theta estimates(const ParameterSet& ps) {
    Theta t;
    for (int i = 0; i < nalpha; ++i) t.push_back(ps.alpha[i][0]);
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) t.push_back(ps.v2[i][j]);
    t.push_back(ps.sgRR[0][0]);
    t.push_back(ps.sgCC[0][0]);
    return t;
}

void set_estimates(const Theta& t, ParameterSet& ps) {
    int k = 0;
    for (int i = 0; i < nalpha; ++i) ps.alpha[i][0] = t[k++];
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) ps.v2[i][j] = ps.v2[j][i] = t[k++];
    ps.sgRR[0][0] = t[k++];
    ps.sgCC[0][0] = t[k];
}

struct Pass {
    Theta start;
    bool fatal;
};

class ContractionMap {
public:
    // theta*: v2 = 2 I, alpha = 1, sgRR = 1 and sgCC = `sgCC`; every element
    // moves by `rate` of its distance per pass.
    ContractionMap(ParameterSet& ps, double rate, double sgCC)
        : ps_(ps), rate_(rate), target_(npar, 1.0) {
        for (int i = 0, k = nalpha; i < d2; ++i)
            for (int j = i; j < d2; ++j) target_[k++] = i == j ? 2.0 : 0.0;
        target_[npar - 1] = sgCC;
    }

    // A trial pass (fatal false) whose number (from 0) is in `failing` fails.
    std::vector<int> failing;
    std::vector<Pass> passes;

    bool operator()(bool fatal) {
        const Theta x = estimates(ps_);
        passes.push_back({x, fatal});
        ps_.logl = ps_.newlogl;
        mat_copy(ps_.alpha[0], ps_.oldalpha[0], nalpha, 1);
        mat_copy(ps_.v2[0], ps_.oldv2[0], d2, d2);
        mat_copy(ps_.sgRR[0], ps_.oldsgRR[0], 1, 1);
        mat_copy(ps_.sgCC[0], ps_.oldsgCC[0], 1, 1);
        if (!fatal) {
            const int trial = trials_++;
            for (int f : failing)
                if (f == trial) {
                    // What a pass that stopped half-way leaves behind.
                    ps_.newlogl = -1e300;
                    set_estimates(Theta(npar, NAN), ps_);
                    return false;
                }
        }
        double L = 0.0;
        Theta next(npar);
        for (int k = 0; k < npar; ++k) {
            const double d = x[k] - target_[k];
            L = L - d * d;
            next[k] = target_[k] + rate_ * d;
        }
        ps_.newlogl = L;
        set_estimates(next, ps_);
        return true;
    }

    Theta F(const Theta& x) const {
        Theta y(npar);
        for (int k = 0; k < npar; ++k) y[k] = target_[k] + rate_ * (x[k] - target_[k]);
        return y;
    }
    const Theta& target() const { return target_; }

private:
    ParameterSet& ps_;
    double rate_;
    Theta target_;
    int trials_ = 0;
};

class AcceleratedCycle : public ::testing::Test {
protected:
    void SetUp() override {
        alloc_params(ps, kDims);
        Theta start(npar, 0.0);
        for (int i = 0, k = nalpha; i < d2; ++i)
            for (int j = i; j < d2; ++j) start[k++] = i == j ? 1.0 : 0.0;
        start[npar - 2] = start[npar - 1] = 3.0;
        set_estimates(start, ps);
    }
    void TearDown() override { free_params(ps); }

    AccelCounts run(ContractionMap& map) {
        log.clear();
        return run_accelerated(kDims, ps, [&](bool fatal) { return map(fatal); },
                               [&](const std::string& line) { log += line; });
    }

    ParameterSet ps;
    std::string log;
};

double distance(const Theta& a, const Theta& b) {
    double s = 0.0;
    for (size_t k = 0; k < a.size(); ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s);
}

// Passes: the first, two per cycle, and one per trial pass.
void expect_pass_count(const ContractionMap& map, const AccelCounts& c) {
    int trials = 0;
    for (const Pass& p : map.passes) trials += p.fatal ? 0 : 1;
    EXPECT_EQ(int(map.passes.size()), 1 + 2 * c.cycles + trials);
}

TEST_F(AcceleratedCycle, StepsGrowAndReachTheFixedPoint) {
    ContractionMap map(ps, 0.95, 1.0);
    AccelCounts c = run(map);
    expect_pass_count(map, c);
    // The plain loop needs about 300 passes to rise by no more than 1e-6.
    EXPECT_LT(int(map.passes.size()), 40);
    EXPECT_LT(distance(map.passes.back().start, map.target()), 1e-3);
    // The step is capped at 1, then 4, then 16: the exact step 20 in cycle 4.
    EXPECT_NE(log.find("\nSQUAREM cycle 1: alpha -1.000000, step taken\n"), std::string::npos);
    EXPECT_NE(log.find("\nSQUAREM cycle 2: alpha -4.000000, step taken\n"), std::string::npos);
    EXPECT_NE(log.find("\nSQUAREM cycle 3: alpha -16.000000, step taken\n"), std::string::npos);
    EXPECT_NE(log.find("\nSQUAREM cycle 4: alpha -20.000000, step taken\n"), std::string::npos);
    // Cycle 1 has no trial pass; later cycles one each, never fatal.
    EXPECT_TRUE(map.passes[0].fatal && map.passes[1].fatal && map.passes[2].fatal);
    EXPECT_FALSE(map.passes[4].fatal);
    // The loop ends on a rise of at most 1e-6 from the previous accepted point.
    EXPECT_LE(ps.newlogl - ps.logl, 1e-6);
    EXPECT_GE(ps.newlogl - ps.logl, 0.0);
}

TEST_F(AcceleratedCycle, AFailedTrialPassFallsBackToTheSecondPointAndGoesOn) {
    ContractionMap map(ps, 0.95, 1.0);
    map.failing = {0, 1};
    AccelCounts c = run(map);
    expect_pass_count(map, c);
    EXPECT_GE(c.fallbacks, 2);
    EXPECT_EQ(log.find("fell back"), log.find("\nSQUAREM cycle 2: alpha -4.000000, fell back: "
                                              "the pass at the step failed\n") +
                                         std::string("\nSQUAREM cycle 2: alpha -4.000000, ").size());
    // Cycle 2: passes 2 (at p = F(F(x0))), 3 (at p1), 4 (the trial); pass 5
    // starts at p2 = F(p1), exactly.
    ASSERT_GT(map.passes.size(), 6u);
    EXPECT_FALSE(map.passes[4].fatal);
    EXPECT_TRUE(map.passes[5].fatal);
    EXPECT_EQ(map.passes[5].start, map.F(map.passes[3].start));
    // A failed step of the cap's size divides it by 4: cycle 3 is plain.
    EXPECT_NE(log.find("\nSQUAREM cycle 3: alpha -1.000000, step taken\n"), std::string::npos);
    EXPECT_LT(distance(map.passes.back().start, map.target()), 1e-3);
}

// A map that heads out of the space (sgCC towards -1): the steps that
// would leave it fall back to p2 without a pass, and no trial pass starts
// outside.
TEST_F(AcceleratedCycle, AStepOutsideTheSpaceCostsNoPass) {
    ContractionMap map(ps, 0.95, -1.0);
    AccelCounts c = run(map);
    expect_pass_count(map, c);
    EXPECT_NE(log.find("fell back: the step leaves the parameter space\n"), std::string::npos);
    EXPECT_GE(c.fallbacks, 1);
    for (const Pass& p : map.passes) {
        if (p.fatal) continue;
        EXPECT_GT(p.start[npar - 1], 0.0);
    }
    EXPECT_LT(distance(map.passes.back().start, map.target()), 1e-2);
}

}  // namespace
