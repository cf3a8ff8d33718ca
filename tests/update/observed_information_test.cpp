// The observed information in closed form against the scores that a pass
// computes: on a data set with units without records, units whose records
// all miss their outcome and units without a level-2 outcome, the summed
// closed-form Hessian at random parameter values equals the central
// differences of the summed unit scores Sj of the pass; the summed
// closed-form scores equal the summed Sj; and the two covariance matrices
// equal the inverse of the negative Hessian and H^-1 B H^-1 recomputed from
// the units' scores in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cluster/parameter_set.h"
#include "cluster/unit_hessian.h"
#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "fit/unit_view_adapter.h"
#include "profile/model_profile.h"
#include "profile/model_profile.h"
#include "reference/readers.h"
#include "reference/staged_patterns.h"
#include "reference/unit_steps.h"
#include "support/rng.h"
#include "support/run_program.h"
#include "support/simulated_data.h"
#include "support/store_copy.h"
#include "update/observed_information.h"
#include "update/update_par.h"

using namespace mlfs;

namespace {

using LD = long double;

// Parameter values in the layout of Sj.
using Theta = std::vector<double>;

struct Loaded {
    L2Unit* head = nullptr;
    UnitStore store;  // the same units in the program's compact store
    PatternNode* lists[3] = {};
    ParameterSet ps;
};

Loaded* load(const DataShape& shape) {
    auto* D = new Loaded;
    ScratchDir dir;
    write_inputs(dir.path(), simulate(shape, true_values()), init_text(neutral_values()));
    J = NR = NC = 0;
    L2Unit* head = read_L2((dir.path() / ModelProfile::file_L2).c_str());
    read_L1R((dir.path() / ModelProfile::file_L1R).c_str(), head);
    read_L1C((dir.path() / ModelProfile::file_L1C).c_str(), head);
    head = sort_by_pattern(head);
    setup_observed(head);
    D->store = read_store_copy(dir.path());
    D->lists[0] = build_L2_svlist(head);
    build_L1_svlists(head, D->lists[1], D->lists[2]);
    D->head = head;
    alloc_params(D->ps, kDims);
    return D;
}

// Small units with many missing values: every shape that matters occurs.
// The large set has enough units for the negative Hessian at the values the
// data were drawn from to be positive definite.
DataShape shape(bool large) {
    DataShape s{};
    s.units = large ? 400 : 60;
    s.min_records = 1;
    s.max_records = large ? 8 : 3;
    s.p_missing_l2 = 0.3;
    s.p_missing_l1 = large ? 0.2 : 0.45;
    s.no_records_every = 7;
    s.only_C_every = 11;
    s.seed = 5150;
    return s;
}

Loaded* current = nullptr;
Loaded& data() { return *current; }
void use_data(bool large) {
    static Loaded* small_set = nullptr;
    static Loaded* large_set = nullptr;
    Loaded*& d = large ? large_set : small_set;
    if (d == nullptr) d = load(shape(large));
    current = d;
}

Theta theta_of(const ModelValues& v) {
    Theta t(v.alpha, v.alpha + nalpha);
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) t.push_back(v.v2[i * d2 + j]);
    t.push_back(v.sgRR);
    t.push_back(v.sgCC);
    return t;
}

// v2 = B B' + 0.4 I with random B, alpha and variances drawn at random.
Theta random_theta(std::uint64_t seed) {
    Rng rng(seed);
    ModelValues v{};
    double B[d2 * d2];
    for (double& b : B) b = rng.between(-0.4, 0.4);
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) {
            double s = i == k ? 0.4 : 0.0;
            for (int l = 0; l < d2; ++l) s += B[i * d2 + l] * B[k * d2 + l];
            v.v2[i * d2 + k] = s;
        }
    for (double& a : v.alpha) a = rng.between(-1.0, 1.0);
    v.sgRR = rng.between(0.5, 1.5);
    v.sgCC = rng.between(0.5, 1.5);
    return theta_of(v);
}

void set_values(ParameterSet& ps, const Theta& t) {
    for (int k = 0; k < nalpha; ++k) ps.alpha[k][0] = t[k];
    int n = nalpha;
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) ps.v2[i][j] = ps.v2[j][i] = t[n++];
    ps.sgRR[0][0] = t[n++];
    ps.sgCC[0][0] = t[n];
}

// The unit steps of a pass at t, and the sum of the units' Sj in list order.
std::vector<double> summed_pass_scores(const Theta& t) {
    Loaded& D = data();
    ParameterSet& ps = D.ps;
    set_values(ps, t);
    update_par(kDims, ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    update_sv(D.lists[0], ps.v222[0], 1);
    update_sv(D.lists[1], ps.oldsgRR[0], 1);
    update_sv(D.lists[2], ps.oldsgCC[0], 1);
    std::vector<double> sum(npar, 0.0);
    for (L2Unit* L = D.head; L != nullptr; L = L->next) {
        run_unit_steps(L, ps);
        for (int k = 0; k < npar; ++k) sum[k] += L->Sj[k];
    }
    return sum;
}

InformationPoint point_of(const Theta& t) {
    ModelValues v{};
    for (int k = 0; k < nalpha; ++k) v.alpha[k] = t[k];
    int n = nalpha;
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) v.v2[i * d2 + j] = v.v2[j * d2 + i] = t[n++];
    InformationPoint pt;
    EXPECT_NO_THROW(prepare_information_point(kDims, v.alpha, v.v2, t[n], t[n + 1], pt));
    return pt;
}

// The closed-form sums over the units, and each unit's score.
struct ClosedForm {
    InformationSums sums = new_information_sums(npar);
    std::vector<std::vector<double>> scores;
};

ClosedForm closed_form(const Theta& t) {
    InformationPoint pt = point_of(t);
    ClosedForm c;
    UnitViewBuffer buf;
    const UnitStore& store = data().store;
    for (const UnitData& unit : store.units) {
        EXPECT_TRUE(add_unit_information(kDims, fill_unit_view(kDims, store, unit, buf), pt, c.sums));
        c.scores.push_back(c.sums.s);
    }
    return c;
}

double hessian(const InformationSums& s, int i, int j) {
    return i <= j ? s.H[i * npar + j] : s.H[j * npar + i];
}

TEST(ObservedInformation, DataSetHasTheShapesThatMatter) {
    use_data(false);
    int no_records = 0, all_missing = 0, y2_missing = 0;
    for (const L2Unit* L = data().head; L != nullptr; L = L->next) {
        no_records += L->n1R + L->n1C == 0;
        all_missing += L->n1R + L->n1C > 0 && L->n1Rval + L->n1Cval == 0;
        y2_missing += L->nval == 0;
    }
    EXPECT_GE(no_records, 3);
    EXPECT_GE(all_missing, 1);
    EXPECT_GE(y2_missing, 5);
}

TEST(ObservedInformation, HessianIsTheDerivativeOfThePassScores) {
    use_data(false);
    for (std::uint64_t seed : {11u, 12u}) {
        const Theta t = random_theta(seed);
        ClosedForm c = closed_form(t);
        std::vector<double> s0 = summed_pass_scores(t);
        std::vector<double> s(npar, 0.0);
        for (const auto& u : c.scores)
            for (int k = 0; k < npar; ++k) s[k] += u[k];
        for (int k = 0; k < npar; ++k)
            EXPECT_NEAR(s[k], s0[k], 1e-9 * (1.0 + std::fabs(s0[k]))) << "score " << k;

        double scale = 0.0;
        for (int i = 0; i < npar; ++i)
            for (int j = 0; j < npar; ++j) scale = std::fmax(scale, std::fabs(hessian(c.sums, i, j)));
        for (int k = 0; k < npar; ++k) {
            const double h = 1e-5 * std::fmax(1.0, std::fabs(t[k]));
            Theta up = t, down = t;
            up[k] += h;
            down[k] -= h;
            std::vector<double> su = summed_pass_scores(up), sd = summed_pass_scores(down);
            for (int l = 0; l < npar; ++l) {
                double fd = (su[l] - sd[l]) / (2.0 * h);
                double cf = hessian(c.sums, l, k);
                EXPECT_LE(std::fabs(fd - cf), 1e-6 * std::fabs(cf) + 1e-9 * scale)
                    << "seed " << seed << " H(" << l << "," << k << "): closed form " << cf
                    << ", differences " << fd;
            }
        }
    }
}

// Inverse of a symmetric positive-definite matrix in long double.
std::vector<LD> inverse_ld(const std::vector<LD>& A, int n) {
    std::vector<LD> L(n * n, 0.0L), X(n * n, 0.0L), y(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            LD s = A[i * n + j];
            for (int k = 0; k < j; ++k) s -= L[i * n + k] * L[j * n + k];
            L[i * n + j] = i == j ? std::sqrt(s) : s / L[j * n + j];
        }
    for (int c = 0; c < n; ++c) {
        for (int i = 0; i < n; ++i) {
            LD s = i == c ? 1.0L : 0.0L;
            for (int k = 0; k < i; ++k) s -= L[i * n + k] * y[k];
            y[i] = s / L[i * n + i];
        }
        for (int i = n - 1; i >= 0; --i) {
            LD s = y[i];
            for (int k = i + 1; k < n; ++k) s -= L[k * n + i] * X[k * n + c];
            X[i * n + c] = s / L[i * n + i];
        }
    }
    return X;
}

TEST(ObservedInformation, CovariancesAreTheInverseAndTheSandwich) {
    // At the values the data were drawn from, where the negative Hessian is
    // positive definite.
    use_data(true);
    ClosedForm c = closed_form(theta_of(true_values()));
    std::vector<double> observed, robust;
    ASSERT_EQ(information_covariances(npar, c.sums, observed, robust), -1);

    std::vector<LD> Jm(npar * npar), B(npar * npar, 0.0L);
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j) Jm[i * npar + j] = -LD(hessian(c.sums, i, j));
    for (const auto& s : c.scores)
        for (int i = 0; i < npar; ++i)
            for (int j = 0; j < npar; ++j) B[i * npar + j] += LD(s[i]) * s[j];
    std::vector<LD> V = inverse_ld(Jm, npar), VB(npar * npar, 0.0L), R(npar * npar, 0.0L);
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j)
            for (int k = 0; k < npar; ++k) VB[i * npar + j] += V[i * npar + k] * B[k * npar + j];
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j)
            for (int k = 0; k < npar; ++k) R[i * npar + j] += VB[i * npar + k] * V[k * npar + j];
    for (int i = 0; i < npar; ++i)
        for (int j = 0; j < npar; ++j) {
            LD sv = std::sqrt(V[i * npar + i] * V[j * npar + j]);
            LD sr = std::sqrt(R[i * npar + i] * R[j * npar + j]);
            EXPECT_LE(std::fabs(observed[i * npar + j] - V[i * npar + j]), 1e-9L * sv)
                << "observed (" << i << "," << j << ")";
            EXPECT_LE(std::fabs(robust[i * npar + j] - R[i * npar + j]), 1e-9L * sr)
                << "robust (" << i << "," << j << ")";
            EXPECT_EQ(observed[i * npar + j], observed[j * npar + i]);
            EXPECT_EQ(robust[i * npar + j], robust[j * npar + i]);
        }
}

TEST(ObservedInformation, NotPositiveDefiniteIsAnAnswer) {
    use_data(true);
    ClosedForm c = closed_form(theta_of(true_values()));
    // A negative Hessian with a direction of zero curvature, and one that is
    // negative definite.
    InformationSums flat = c.sums, flipped = c.sums;
    const int k = nalpha + 3;
    for (int i = 0; i < npar; ++i) {
        flat.H[(i <= k ? i : k) * npar + (i <= k ? k : i)] = 0.0;
        for (int j = i; j < npar; ++j) flipped.H[i * npar + j] = -c.sums.H[i * npar + j];
    }
    std::vector<double> observed, robust;
    EXPECT_EQ(information_covariances(npar, flat, observed, robust), k);
    EXPECT_EQ(information_covariances(npar, flipped, observed, robust), 0);
    EXPECT_TRUE(observed.empty());
    EXPECT_TRUE(robust.empty());
}

}  // namespace
