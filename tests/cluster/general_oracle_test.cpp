// The general model's unit steps against the dense covariance of each
// unit, their scores against central differences of its log-likelihood,
// and its passes: to the maximum, recovering the parameters, with the same
// bits at any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cluster/general_hessian.h"
#include "cluster/general_steps.h"
#include "data/array_input.h"
#include "fit/fit_state.h"
#include "profile/description.h"
#include "profile/runtime_dims.h"
#include "reference/general_dense.h"
#include "support/general_data.h"
#include "update/update_par.h"

using namespace mlfs;

namespace {

// Each name is the stem of a file under tests/profiles and becomes the parameter of every
// GeneralShape test, so adding one here runs all five tests on that profile.
const char* const kProfiles[] = {"test_gen_one_kind", "test_gen_two_outcomes",
                                 "test_gen_two_level2", "test_gen_no_fixed",
                                 "test_gen_bivariate", "test_gen_zero_mean"};

Shape shape(const std::string& name) {
    return shape_of(read_profile_description(std::string(MLFS_SOURCE_DIR) + "/tests/profiles/" +
                                             name + ".profile"));
}

void fill(const RuntimeDims& dm, UnitStore& out, const GeneralTables& t) {
    store_from_arrays(out, dm, t.level2(), t.level1(0), t.level1(1));
}

// Fills parameter set 0 only. Matrices are copied whole, both triangles, so p must hold them
// symmetric and full. The arrays have to be allocated first, and quantities derived from the
// parameters are not refreshed here: callers go on to update_general_par or start_loop.
void set_params(const RuntimeDims& dm, const GeneralParams& p, ParameterSet& ps) {
    std::copy(p.alpha.begin(), p.alpha.end(), ps.alpha[0]);
    std::copy(p.v2.begin(), p.v2.end(), ps.v2[0]);
    std::copy(p.sgRR.begin(), p.sgRR.end(), ps.sgRR[0]);
    std::copy(p.sgCC.begin(), p.sgCC.end(), ps.sgCC[0]);
    (void)dm;
}

// One unit's results from the estimator's steps at the working values of ps.
struct Steps {
    double loglik;
    std::vector<double> Sj, uhat, Vu;
};

// Runs the estimator's kernel on one unit with its own output and scratch storage. gc must have
// been formed from the same store and from the parameter values under test, since the parameters
// reach the kernel only through it.
Steps unit_steps(const RuntimeDims& dm, const UnitStore& store, const GeneralConstants& gc,
                 size_t u) {
    const UnitData& unit = store.units[u];
    UnitOutStore out;
    out.resize(dm, 1);
    std::vector<double> Vu(static_cast<size_t>(dm.d2) * dm.d2);
    // Vu is pointed at a local d2 by d2 buffer, which must outlive the kernel call.
    out[0].Vu = Vu.data();
    std::vector<double> buf[2][3];
    GeneralRecordOut rec[2];
    const int n[2] = {unit.n1R, unit.n1C}, nY[2] = {dm.R.nY, dm.C.nY};
    for (int t = 0; t < 2; ++t) {
        // The extra element keeps every buffer non-empty when a unit has no records of a kind or
        // the kind has no outcomes. With 6 records and 2 outcomes m is 13 and the second buffer
        // holds 26; with no outcomes both sizes are 1.
        const size_t m = static_cast<size_t>(n[t]) * nY[t] + 1;
        buf[t][0].assign(m, 0.0);
        buf[t][1].assign(m * std::max(1, nY[t]), 0.0);
        buf[t][2].assign(m, 0.0);
        rec[t] = {buf[t][0].data(), buf[t][1].data(), buf[t][2].data()};
    }
    // A gtest ASSERT cannot be used in a function that returns a value, so a bad status is
    // recorded as a failure and the steps are still returned.
    EXPECT_EQ(general_unit_steps(dm, store, u, gc, out[0], rec[0], rec[1]), UnitStatus::ok);
    // The results are copied into vectors because out and its arrays end with this function.
    Steps s{out[0].loglik, std::vector<double>(out[0].Sj, out[0].Sj + dm.npar),
            std::vector<double>(out[0].uhat, out[0].uhat + dm.d2), Vu};
    return s;
}

// The parameters as the score orders them: alpha, then the distinct
// elements of v2, sgRR and sgCC, row by row along the upper triangle.
struct Element {
    // Points into the GeneralParams given to elements(), which must outlive the element and keep
    // its vectors in place; writing through it changes those parameters.
    std::vector<double>* v;
    int n;     // order of the matrix (0: a vector element)
    // Row and column with i <= j; for a vector element both are its index.
    int i, j;
};

std::vector<Element> elements(const RuntimeDims& dm, GeneralParams& p) {
    std::vector<Element> e;
    for (int a = 0; a < dm.nalpha; ++a) e.push_back({&p.alpha, 0, a, a});
    // A matrix of order n gives n(n+1)/2 elements: order 2 gives (0,0), (0,1), (1,1). A kind with
    // no outcomes adds none.
    for (auto [v, n] : {std::pair{&p.v2, dm.d2}, std::pair{&p.sgRR, dm.R.nY}, std::pair{&p.sgCC, dm.C.nY}})
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) e.push_back({v, n, i, j});
    return e;
}

void shift(const Element& e, double h) {
    if (e.n == 0) {
        (*e.v)[e.i] += h;
        return;
    }
    (*e.v)[e.i * e.n + e.j] += h;
    // An off-diagonal parameter stands for two mirrored entries, so both move and the matrix stays
    // symmetric. For order 2, element (0,1) shifts entries 1 and 2. Moving one alone would give a
    // different derivative from that of the distinct element.
    if (e.i != e.j) (*e.v)[e.j * e.n + e.i] += h;
}

class GeneralShape : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneralShape, MomentsAndLogLikelihoodAreThoseOfTheDenseCovariance) {
    const RuntimeDims dm(shape(GetParam()));
    ASSERT_TRUE(dm.general);
    const GeneralParams p = example_params(dm, 7);
    UnitStore store;
    fill(dm, store, simulate_general(dm, p, 40, 6, 0.25, 11));
    FitState fit(dm, store);
    // The order matters: storage, then values, then what update_general_par derives from them,
    // then the constants that the unit steps read.
    allocate_parameters(fit);
    set_params(dm, p, fit.ps);
    update_general_par(dm, fit.ps);
    GeneralConstants gc;
    form_general_constants(dm, fit.ps, store, gc);
    for (size_t u = 0; u < store.units.size(); ++u) {
        const Steps s = unit_steps(dm, store, gc, u);
        const DenseUnit d = dense_unit(dm, store, u, p);
        // The tolerance is relative for large values and absolute near zero: a log-likelihood of
        // -250 may differ by about 2.5e-7.
        EXPECT_NEAR(s.loglik, d.loglik, 1e-9 * (1.0 + std::fabs(d.loglik))) << "unit " << u;
        for (int i = 0; i < dm.d2; ++i) EXPECT_NEAR(s.uhat[i], d.uhat[i], 1e-9) << "unit " << u;
        for (int i = 0; i < dm.d2 * dm.d2; ++i) EXPECT_NEAR(s.Vu[i], d.Vu[i], 1e-9) << "unit " << u;
    }
}

// The pass kernel's score, summed over the units, at p.
std::vector<double> score_at(const RuntimeDims& dm, const UnitStore& store, const GeneralParams& p) {
    // A fresh state on each call means that nothing derived from an earlier, shifted p can carry
    // over.
    FitState fit(dm, store);
    allocate_parameters(fit);
    set_params(dm, p, fit.ps);
    update_general_par(dm, fit.ps);
    GeneralConstants gc;
    form_general_constants(dm, fit.ps, store, gc);
    std::vector<double> S(static_cast<size_t>(dm.npar), 0.0);
    for (size_t u = 0; u < store.units.size(); ++u) {
        const Steps s = unit_steps(dm, store, gc, u);
        for (int k = 0; k < dm.npar; ++k) S[k] += s.Sj[k];
    }
    return S;
}

TEST_P(GeneralShape, ScoresAreCentralDifferencesOfTheLogLikelihood) {
    const RuntimeDims dm(shape(GetParam()));
    GeneralParams p = example_params(dm, 3);
    UnitStore store;
    fill(dm, store, simulate_general(dm, p, 25, 5, 0.25, 5));
    const std::vector<double> S = score_at(dm, store, p);
    const std::vector<Element> el = elements(dm, p);
    // Guards the indexing below: el[k] must be the parameter behind S[k] for every k.
    ASSERT_EQ(static_cast<int>(el.size()), dm.npar);
    const double h = 1e-5;
    for (int k = 0; k < dm.npar; ++k) {
        shift(el[k], h);
        const double up = dense_loglik(dm, store, p);
        shift(el[k], -2.0 * h);
        const double down = dense_loglik(dm, store, p);
        // The shifts +h, -2h, +h bring p back, up to rounding, before the next parameter is moved.
        shift(el[k], h);
        // For example, a difference of 4e-5 over 2e-5 gives g = 2, and the score may then differ
        // from it by 3e-5.
        const double g = (up - down) / (2.0 * h);
        EXPECT_NEAR(S[k], g, 1e-5 * (1.0 + std::fabs(g))) << "parameter " << k;
    }
}


TEST_P(GeneralShape, TheHessianIsTheDerivativeOfTheScores) {
    const RuntimeDims dm(shape(GetParam()));
    GeneralParams p = example_params(dm, 13);
    UnitStore store;
    fill(dm, store, simulate_general(dm, p, 20, 5, 0.25, 31));
    const int npar = dm.npar;
    std::vector<double> H(static_cast<size_t>(npar) * npar, 0.0), S(static_cast<size_t>(npar), 0.0),
        s(static_cast<size_t>(npar));
    const GeneralPoint pt{p.alpha, p.v2, {p.sgRR, p.sgCC}};
    for (size_t u = 0; u < store.units.size(); ++u) {
        // The two outputs are used differently: s is taken as this unit's score and summed below,
        // while H is passed on unchanged from unit to unit and so has to accumulate inside the
        // call.
        ASSERT_TRUE(general_unit_score_hessian(dm, store, u, pt, s.data(), H.data()));
        for (int k = 0; k < npar; ++k) S[k] += s[k];
    }
    // Its score is the pass kernel's, found another way.
    const std::vector<double> S0 = score_at(dm, store, p);
    for (int k = 0; k < npar; ++k) EXPECT_NEAR(S[k], S0[k], 1e-8 * (1.0 + std::fabs(S0[k]))) << k;
    const std::vector<Element> el = elements(dm, p);
    const double h = 1e-6;
    for (int k = 0; k < npar; ++k) {
        shift(el[k], h);
        const std::vector<double> up = score_at(dm, store, p);
        shift(el[k], -2.0 * h);
        const std::vector<double> down = score_at(dm, store, p);
        shift(el[k], h);
        for (int j = 0; j < npar; ++j) {
            const double d = (up[j] - down[j]) / (2.0 * h);
            // Only the upper triangle of H is read: j = 2, k = 1 takes the element at row 1,
            // column 2. Each off-diagonal element is thus compared with two differences, one from
            // shifting each of its parameters.
            const double Hjk = j <= k ? H[static_cast<size_t>(j) * npar + k] : H[static_cast<size_t>(k) * npar + j];
            EXPECT_NEAR(Hjk, d, 1e-5 * (1.0 + std::fabs(d))) << "element " << j << ", " << k;
        }
    }
}

// Fits from the plain start (v2 and the covariances identities, alpha 0).
struct Fitted {
    // The matrices are stored row by row in full; S2I has order npar, in the parameter order of
    // elements().
    std::vector<double> alpha, v2, sgRR, sgCC, S2I;
    double newlogl;
    int passes;
};

Fitted fit_from_start(const RuntimeDims& dm, const UnitStore& store, int threads, int max_passes) {
    FitState fit(dm, store);
    allocate_parameters(fit);
    GeneralParams start{std::vector<double>(static_cast<size_t>(dm.nalpha), 0.0), {}, {}, {}};
    for (auto [v, n] : {std::pair{&start.v2, dm.d2}, std::pair{&start.sgRR, dm.R.nY}, std::pair{&start.sgCC, dm.C.nY}}) {
        v->assign(static_cast<size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i) (*v)[i * n + i] = 1.0;
    }
    set_params(dm, start, fit.ps);
    start_loop(fit, threads);
    // At least one pass runs. The loop ends when rising() turns false or when the pass count
    // reaches max_passes, so passes below max_passes means that it stopped by itself.
    do fit_pass(fit);
    while (rising(fit) && fit.iter < max_passes);
    const ParameterSet& ps = fit.ps;
    const size_t nR = static_cast<size_t>(dm.R.nY), nC = static_cast<size_t>(dm.C.nY);
    // Copies are returned because the arrays belong to fit, which ends here.
    return {std::vector<double>(ps.alpha[0], ps.alpha[0] + dm.nalpha),
            std::vector<double>(ps.v2[0], ps.v2[0] + dm.d2 * dm.d2),
            std::vector<double>(ps.sgRR[0], ps.sgRR[0] + nR * nR),
            std::vector<double>(ps.sgCC[0], ps.sgCC[0] + nC * nC),
            std::vector<double>(ps.S2I[0], ps.S2I[0] + dm.npar * dm.npar), ps.newlogl, fit.iter};
}

TEST_P(GeneralShape, PassesReachTheMaximumAndRecoverTheParameters) {
    const RuntimeDims dm(shape(GetParam()));
    GeneralParams truth = example_params(dm, 21);
    UnitStore store;
    fill(dm, store, simulate_general(dm, truth, 500, 8, 0.15, 23));
    const Fitted f = fit_from_start(dm, store, 2, 5000);
    // Reaching the cap would leave estimates that need not be at the maximum, and the comparisons
    // below would mean little.
    ASSERT_LT(f.passes, 5000);
    GeneralParams at{f.alpha, f.v2, f.sgRR, f.sgCC};
    // The last pass's log-likelihood is that of its start, one step behind
    // the estimates, and the maximum is above the truth's.
    const double L = dense_loglik(dm, store, at);
    EXPECT_NEAR(f.newlogl, L, 1e-4);
    EXPECT_GT(L, dense_loglik(dm, store, truth));
    // Each estimate within four standard errors of the OPG covariance.
    std::vector<Element> est = elements(dm, at), tru = elements(dm, truth);
    for (int k = 0; k < dm.npar; ++k) {
        auto value = [](const Element& e) { return e.n == 0 ? (*e.v)[e.i] : (*e.v)[e.i * e.n + e.j]; };
        // The diagonal of S2I is read as the variances of the estimates; a standard error of 0.05
        // allows a deviation below 0.2.
        const double se = std::sqrt(f.S2I[static_cast<size_t>(k) * dm.npar + k]);
        EXPECT_LT(std::fabs(value(est[k]) - value(tru[k])), 4.0 * se) << "parameter " << k;
    }
}

TEST_P(GeneralShape, PassesGiveTheSameBitsOnAnyNumberOfThreads) {
    const RuntimeDims dm(shape(GetParam()));
    const GeneralParams p = example_params(dm, 9);
    UnitStore store;
    fill(dm, store, simulate_general(dm, p, 300, 6, 0.2, 29));
    // Six passes at most, since equality has to hold after any pass and convergence is not needed.
    // Both runs share the store and the start, leaving the thread count as the only difference.
    const Fitted one = fit_from_start(dm, store, 1, 6), four = fit_from_start(dm, store, 4, 6);
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    };
    EXPECT_TRUE(same(one.alpha, four.alpha));
    EXPECT_TRUE(same(one.v2, four.v2));
    EXPECT_TRUE(same(one.sgRR, four.sgRR));
    EXPECT_TRUE(same(one.sgCC, four.sgCC));
    EXPECT_TRUE(same(one.S2I, four.S2I));
    EXPECT_EQ(std::memcmp(&one.newlogl, &four.newlogl, sizeof(double)), 0);
}

INSTANTIATE_TEST_SUITE_P(Profiles, GeneralShape, ::testing::ValuesIn(kProfiles));

}  // namespace
