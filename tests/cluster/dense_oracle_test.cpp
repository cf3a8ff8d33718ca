// The unit computations against a dense oracle. For every unit of a small
// data set the unit's observed values are stacked into one vector y with mean
// m and marginal covariance S = A v2 A' + E (A: how each value loads on the
// unit's level-2 vector u, E: the level-1 variances), and the log normal
// density, the moments of u and of the level-1 errors given y, and the
// gradient of the density are formed from S directly, in long double. The
// estimator reaches the same numbers through the pattern nodes, Om11, Del and
// the complete-data scores, so agreement checks the algebra of every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cluster/general_hessian.h"
#include "cluster/parameter_set.h"
#include "cluster/unit_hessian.h"
#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "fit/unit_view_adapter.h"
#include "matrix/ops.h"
#include "profile/model_profile.h"
#include "profile/model_profile.h"
#include "reference/conditional_moments.h"
#include "reference/loglik.h"
#include "reference/readers.h"
#include "reference/scores.h"
#include "reference/staged_patterns.h"
#include "reference/unit_steps.h"
#include "support/files.h"
#include "support/rng.h"
#include "support/run_program.h"
#include "support/store_copy.h"
#include "update/update_par.h"

using namespace mlfs;

namespace {

using LD = long double;

// A number as written to the data file, and the double that reading it gives.
struct Value {
    std::string text;
    double x;
};
Value make_value(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9f", v);
    return {buf, std::strtod(buf, nullptr)};
}

const char* const kMarks[] = {"NA", ".", "-", "?", "*"};

struct GenRecord {
    bool observed;
    Value y;
    std::vector<Value> z;  // nZ covariates after the intercept
    std::vector<Value> d;  // nD covariates
};

struct GenUnit {
    int id;
    bool y2_observed;
    Value y2;
    std::vector<Value> w;  // nW2 covariates
    std::vector<GenRecord> R, C;
};

// How many records of each kind a unit has and how many of them are missing.
struct UnitShape {
    bool y2_observed;
    int nR, nR_missing, nC, nC_missing;
};

// The shapes that matter, then a mix. The fourth and fifth units have
// nothing observed (one without any record, one with only missing records).
const UnitShape kShapes[] = {
    {true, 3, 1, 4, 1},  {false, 2, 0, 3, 1}, {true, 0, 0, 0, 0}, {false, 0, 0, 0, 0},
    {false, 2, 2, 1, 1}, {true, 0, 0, 3, 0},  {false, 0, 0, 2, 1}, {true, 4, 1, 0, 0},
    {false, 1, 0, 1, 0}, {true, 1, 1, 1, 1},  {true, 5, 0, 6, 0},  {false, 6, 2, 5, 3},
    {true, 2, 0, 0, 0},  {true, 7, 3, 2, 2},  {false, 3, 0, 4, 0}, {true, 2, 1, 5, 2},
};

std::vector<GenUnit> make_units() {
    Rng rng(7771);
    std::vector<GenUnit> units;
    int j = 0;
    for (const UnitShape& s : kShapes) {
        GenUnit u;
        u.id = 9000 - 37 * j++;  // file order is not ID order
        u.y2_observed = s.y2_observed;
        u.y2 = make_value(rng.between(-2.0, 3.0));
        for (int k = 0; k < nW2; ++k) u.w.push_back(make_value(rng.between(-1.0, 1.0)));
        auto add = [&](std::vector<GenRecord>& recs, int n, int missing, int nZ, int nD) {
            for (int r = 0; r < n; ++r) {
                GenRecord g;
                // Missing records stand at varying places among the observed.
                g.observed = !(r % 2 == 1 && missing > 0) && !(n - r <= missing);
                if (!g.observed) --missing;
                g.y = make_value(rng.between(-3.0, 4.0));
                for (int k = 0; k < nZ; ++k) g.z.push_back(make_value(rng.between(-1.5, 1.5)));
                for (int k = 0; k < nD; ++k) g.d.push_back(make_value(rng.between(-1.0, 1.0)));
                recs.push_back(g);
            }
        };
        add(u.R, s.nR, s.nR_missing, nZR, nDR);
        add(u.C, s.nC, s.nC_missing, nZC, nDC);
        units.push_back(u);
    }
    return units;
}

// Writes the three data files with the records of all units in a shuffled order.
void write_units(const std::vector<GenUnit>& units, const std::filesystem::path& dir) {
    Rng rng(4242);
    int mark = 0;
    std::string l2;
    for (const GenUnit& u : units) {
        l2 += std::to_string(u.id) + " " + (u.y2_observed ? u.y2.text : kMarks[mark++ % 5]);
        for (const Value& w : u.w) l2 += " " + w.text;
        l2 += "\n";
    }
    auto lines = [&](bool kindR) {
        std::vector<std::string> out;
        for (const GenUnit& u : units)
            for (const GenRecord& g : kindR ? u.R : u.C) {
                std::string line =
                    std::to_string(u.id) + " " + (g.observed ? g.y.text : kMarks[mark++ % 5]);
                for (const Value& z : g.z) line += " " + z.text;
                for (const Value& d : g.d) line += " " + d.text;
                out.push_back(line + "\n");
            }
        for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[rng.below(int(i))]);
        std::string text;
        for (const auto& l : out) text += l;
        return text;
    };
    write_file(dir / ModelProfile::file_L2, l2);
    write_file(dir / ModelProfile::file_L1R, lines(true));
    write_file(dir / ModelProfile::file_L1C, lines(false));
}

// The model parameters in long double, for the oracle and its perturbations.
struct Params {
    LD alpha[nalpha];
    LD v2[d2][d2];
    LD sgRR, sgCC;
};

Params make_params() {
    Params p{};
    for (int k = 0; k < nalpha; ++k) p.alpha[k] = 0.8L * std::sin(1.7 * k + 0.3);
    // v2 = B B' + 0.3 I: every element nonzero, the level-2 outcome correlated
    // with the coefficients of both kinds.
    double B[d2][d2];
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) B[i][k] = 0.5 * std::cos(1.3 * i + 0.7 * k + 0.2);
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) {
            double s = i == k ? 0.3 : 0.0;
            for (int l = 0; l < d2; ++l) s += B[i][l] * B[k][l];
            p.v2[i][k] = s;
        }
    for (int i = 0; i < d2; ++i)  // exactly symmetric as doubles
        for (int k = 0; k < i; ++k) p.v2[i][k] = p.v2[k][i];
    p.sgRR = 0.6L;
    p.sgCC = 1.4L;
    return p;
}

// ---- Dense linear algebra in long double ------------------------------------

using Mat = std::vector<std::vector<LD>>;
Mat zeros(int r, int c) { return Mat(r, std::vector<LD>(c, 0.0L)); }

// Lower Cholesky factor; false when not positive definite.
bool cholesky(const Mat& S, Mat& L) {
    int n = int(S.size());
    L = zeros(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            LD s = S[i][j];
            for (int k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
            if (i == j) {
                if (!(s > 0)) return false;
                L[i][i] = std::sqrt(s);
            } else {
                L[i][j] = s / L[j][j];
            }
        }
    return true;
}

// Inverse of S from its factor.
Mat inverse(const Mat& L) {
    int n = int(L.size());
    Mat X = zeros(n, n);
    for (int c = 0; c < n; ++c) {
        std::vector<LD> y(n);
        for (int i = 0; i < n; ++i) {
            LD s = i == c ? 1.0L : 0.0L;
            for (int k = 0; k < i; ++k) s -= L[i][k] * y[k];
            y[i] = s / L[i][i];
        }
        for (int i = n - 1; i >= 0; --i) {
            LD s = y[i];
            for (int k = i + 1; k < n; ++k) s -= L[k][i] * X[k][c];
            X[i][c] = s / L[i][i];
        }
    }
    return X;
}

// ---- The unit's observed values as one normal vector -------------------------

// Mean of the coefficients of a kind: its level-2 design times its block of alpha.
std::vector<LD> coefficient_means(const GenUnit& u, const Params& p, bool kindR) {
    std::vector<LD> X2{1.0L};
    for (const Value& w : u.w) X2.push_back(w.x);
    // Column j of the profile's design: coefficient cols[j][0] on X2[cols[j][1]].
    auto mean_of = [&](const auto& cols, int q, const LD* a) {
        std::vector<LD> mean(static_cast<size_t>(q), 0.0L);
        int j = 0;
        for (const auto& col : cols) mean[static_cast<size_t>(col[0])] += X2[col[1]] * a[j++];
        return mean;
    };
    return kindR ? mean_of(ModelProfile::xbetaR, qR, p.alpha + alpXR_row)
                 : mean_of(ModelProfile::xbetaC, qC, p.alpha + alpXC_row);
}

struct DenseUnit {
    int N = 0;
    std::vector<LD> r;               // observed value minus its mean
    Mat A;                           // N x d2 loadings on u
    std::vector<LD> errvar;          // level-1 variance of the value (0 for level 2)
    std::vector<const GenRecord*> rec;  // the record of each row (null for level 2)
};

DenseUnit stack(const GenUnit& u, const Params& p) {
    DenseUnit D;
    auto row = [&](LD resid, std::vector<LD> a, LD ev, const GenRecord* g) {
        D.r.push_back(resid);
        D.A.push_back(std::move(a));
        D.errvar.push_back(ev);
        D.rec.push_back(g);
        ++D.N;
    };
    if (u.y2_observed) {
        LD m = 0.0L;
        int j = 0;
        for (const auto& col : ModelProfile::xbetaY)
            m += (col[1] == 0 ? 1.0L : u.w[col[1] - 1].x) * p.alpha[alpX2_row + j++];
        std::vector<LD> a(d2, 0.0L);
        a[d2 - 1] = 1.0L;  // the level-2 outcome's residual is the last element of u
        row(u.y2.x - m, a, 0.0L, nullptr);
    }
    for (int kind = 0; kind < 2; ++kind) {
        bool kindR = kind == 0;
        std::vector<LD> bmean = coefficient_means(u, p, kindR);
        const LD* fixed = p.alpha + (kindR ? alpR_row : alpC_row);
        int first = kindR ? 0 : qR;  // the kind's coefficients in u
        for (const GenRecord& g : kindR ? u.R : u.C) {
            if (!g.observed) continue;
            std::vector<LD> z{1.0L};
            for (const Value& v : g.z) z.push_back(v.x);
            LD m = 0;
            for (size_t k = 0; k < g.d.size(); ++k) m += g.d[k].x * fixed[k];
            for (size_t c = 0; c < z.size(); ++c) m += z[c] * bmean[c];
            std::vector<LD> a(d2, 0.0L);
            for (size_t c = 0; c < z.size(); ++c) a[first + c] = z[c];
            row(g.y.x - m, a, kindR ? p.sgRR : p.sgCC, &g);
        }
    }
    return D;
}

// S = A v2 A' + diag(errvar).
Mat marginal_cov(const DenseUnit& D, const Params& p) {
    Mat S = zeros(D.N, D.N);
    for (int i = 0; i < D.N; ++i)
        for (int k = 0; k < D.N; ++k) {
            LD s = 0;
            for (int a = 0; a < d2; ++a)
                for (int b = 0; b < d2; ++b) s += D.A[i][a] * p.v2[a][b] * D.A[k][b];
            S[i][k] = s + (i == k ? D.errvar[i] : 0.0L);
        }
    return S;
}

LD dense_loglik(const GenUnit& u, const Params& p) {
    DenseUnit D = stack(u, p);
    if (D.N == 0) return 0.0L;
    Mat L;
    if (!cholesky(marginal_cov(D, p), L)) std::abort();
    LD logdet = 0, quad = 0;
    std::vector<LD> y(D.N);  // L^-1 r
    for (int i = 0; i < D.N; ++i) {
        LD s = D.r[i];
        for (int k = 0; k < i; ++k) s -= L[i][k] * y[k];
        y[i] = s / L[i][i];
        logdet += 2.0L * std::log(L[i][i]);
        quad += y[i] * y[i];
    }
    return -0.5L * (D.N * std::log(2.0L * 3.14159265358979323846264338327950288L) + logdet + quad);
}

// Moments of u and of the observed records' errors given the unit's observed values.
struct DenseMoments {
    std::vector<LD> uhat;
    Mat Vu;
    std::map<const GenRecord*, std::pair<LD, LD>> e;  // ehat, Ve of each observed record
};

DenseMoments dense_moments(const GenUnit& u, const Params& p) {
    DenseUnit D = stack(u, p);
    DenseMoments M;
    M.uhat.assign(d2, 0.0L);
    M.Vu = zeros(d2, d2);
    for (int a = 0; a < d2; ++a)
        for (int b = 0; b < d2; ++b) M.Vu[a][b] = p.v2[a][b];
    if (D.N == 0) return M;
    Mat L;
    if (!cholesky(marginal_cov(D, p), L)) std::abort();
    Mat Si = inverse(L);
    std::vector<LD> Sr(D.N, 0.0L);  // S^-1 r
    for (int i = 0; i < D.N; ++i)
        for (int k = 0; k < D.N; ++k) Sr[i] += Si[i][k] * D.r[k];
    Mat C = zeros(d2, D.N);  // Cov(u, y) = v2 A'
    for (int a = 0; a < d2; ++a)
        for (int i = 0; i < D.N; ++i)
            for (int b = 0; b < d2; ++b) C[a][i] += p.v2[a][b] * D.A[i][b];
    for (int a = 0; a < d2; ++a)
        for (int i = 0; i < D.N; ++i) M.uhat[a] += C[a][i] * Sr[i];
    for (int a = 0; a < d2; ++a)
        for (int b = 0; b < d2; ++b) {
            LD s = 0;
            for (int i = 0; i < D.N; ++i)
                for (int k = 0; k < D.N; ++k) s += C[a][i] * Si[i][k] * C[b][k];
            M.Vu[a][b] -= s;
        }
    for (int i = 0; i < D.N; ++i)
        if (D.rec[i] != nullptr) {
            LD ev = D.errvar[i];  // Cov(e, y) is ev at the record's own row
            M.e[D.rec[i]] = {ev * Sr[i], ev - ev * ev * Si[i][i]};
        }
    return M;
}

// Gradient of the dense log-likelihood by central differences, in the
// layout of Sj: alpha, the distinct elements of v2 (upper triangle row by
// row; (i, j) and (j, i) move together), sgRR, sgCC.
std::vector<LD> numerical_gradient(const GenUnit& u, const Params& p0) {
    std::vector<LD> g;
    const LD h = 1e-5L;
    auto central = [&](auto perturb) {
        Params up = p0, down = p0;
        perturb(up, h);
        perturb(down, -h);
        return (dense_loglik(u, up) - dense_loglik(u, down)) / (2.0L * h);
    };
    for (int k = 0; k < nalpha; ++k)
        g.push_back(central([k](Params& p, LD d) { p.alpha[k] += d; }));
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j)
            g.push_back(central([i, j](Params& p, LD d) {
                p.v2[i][j] += d;
                if (i != j) p.v2[j][i] += d;
            }));
    g.push_back(central([](Params& p, LD d) { p.sgRR += d; }));
    g.push_back(central([](Params& p, LD d) { p.sgCC += d; }));
    return g;
}

// ---- One pass of the unit steps over the data set -----------------------------

struct Pass {
    std::vector<GenUnit> gen;
    std::map<int, const GenUnit*> by_id;
    Params par;
    ParameterSet ps;
    L2Unit* head = nullptr;
    UnitStore store;               // the same units in the program's compact store
    PatternNode* lists[3] = {};    // the pattern lists that the records point into
    std::map<int, double> loglik;  // cluster_loglik of each unit, by ID
};

Pass* the_pass = nullptr;

// The start-up stages and the unit steps of one pass, in the driver's order.
Pass* run_one_pass() {
    auto* P = new Pass;
    P->gen = make_units();
    for (const GenUnit& u : P->gen) P->by_id[u.id] = &u;
    P->par = make_params();

    ScratchDir dir;
    write_units(P->gen, dir.path());
    J = NR = NC = 0;
    L2Unit* head = read_L2((dir.path() / ModelProfile::file_L2).c_str());
    read_L1R((dir.path() / ModelProfile::file_L1R).c_str(), head);
    read_L1C((dir.path() / ModelProfile::file_L1C).c_str(), head);
    head = sort_by_pattern(head);
    setup_observed(head);
    P->store = read_store_copy(dir.path());
    PatternNode* listL2 = build_L2_svlist(head);
    PatternNode* listR = nullptr;
    PatternNode* listC = nullptr;
    build_L1_svlists(head, listR, listC);
    P->lists[0] = listL2;
    P->lists[1] = listR;
    P->lists[2] = listC;

    ParameterSet& ps = P->ps;
    alloc_params(ps, kDims);
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) ps.v2[i][k] = double(P->par.v2[i][k]);
    for (int k = 0; k < nalpha; ++k) ps.alpha[k][0] = double(P->par.alpha[k]);
    ps.sgRR[0][0] = double(P->par.sgRR);
    ps.sgCC[0][0] = double(P->par.sgCC);
    // The oracle works with exactly the doubles that the estimator gets.
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) P->par.v2[i][k] = ps.v2[i][k];
    for (int k = 0; k < nalpha; ++k) P->par.alpha[k] = ps.alpha[k][0];
    P->par.sgRR = ps.sgRR[0][0];
    P->par.sgCC = ps.sgCC[0][0];

    update_par(kDims, ps.oldsgRR, ps.sgRRI, ps.sgRR, ps.oldsgCC, ps.sgCCI, ps.sgCC, ps.oldv2, ps.v2I,
               ps.v2, ps.v211, ps.v211I, ps.v212, ps.v221, ps.v222, ps.oldalpha, ps.alpha,
               &ps.logl, &ps.newlogl, ps.S2);
    update_sv(listL2, ps.v222[0], 1);
    update_sv(listR, ps.oldsgRR[0], 1);
    update_sv(listC, ps.oldsgCC[0], 1);

    for (L2Unit* L = head; L != nullptr; L = L->next) P->loglik[L->id] = run_unit_steps(L, ps);
    P->head = head;
    return P;
}

class DenseOracle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (the_pass == nullptr) the_pass = run_one_pass();
    }
    static const Pass& pass() { return *the_pass; }
    static const GenUnit& gen_of(const L2Unit* L) { return *pass().by_id.at(L->id); }
    static bool nothing_observed(const L2Unit* L) {
        return L->nval + L->n1Rval + L->n1Cval == 0;
    }
    // The generated record that the estimator's record was read from: the one
    // with the same covariates.
    template <class K>
    static const GenRecord& gen_record(const L2Unit* L, const L1Unit<K>* rec) {
        const auto& recs = K::block == 0 ? gen_of(L).R : gen_of(L).C;
        const GenRecord* found = nullptr;
        for (const GenRecord& g : recs) {
            bool same = true;
            for (int k = 0; k < K::nZ; ++k) same = same && g.z[k].x == rec->Z[1 + k];
            for (int k = 0; k < K::nD; ++k) same = same && g.d[k].x == rec->D[k];
            if (same) {
                EXPECT_EQ(found, nullptr) << "covariates not unique";
                found = &g;
            }
        }
        if (found == nullptr) std::abort();
        return *found;
    }
};

// |got - want| within rel of |want|, or within abs when want is near zero.
::testing::AssertionResult near_dense(double got, LD want, double rel, double abs) {
    LD diff = std::fabs(LD(got) - want);
    if (diff <= rel * std::fabs(want) || diff <= abs) return ::testing::AssertionSuccess();
    char buf[160];
    std::snprintf(buf, sizeof buf, "got %.17g, dense %.17Lg, difference %.3Lg", got, want, diff);
    return ::testing::AssertionFailure() << buf;
}

TEST_F(DenseOracle, DataSetHasTheShapesThatMatter) {
    int units = 0, nothing = 0, no_records = 0, only_C = 0, missing_records = 0;
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next) {
        ++units;
        nothing += nothing_observed(L);
        no_records += L->n1R + L->n1C == 0;
        only_C += L->n1R == 0 && L->n1C > 0;
        missing_records += (L->n1R - L->n1Rval) + (L->n1C - L->n1Cval);
    }
    EXPECT_EQ(units, int(std::size(kShapes)));
    EXPECT_EQ(nothing, 2);
    EXPECT_EQ(no_records, 2);
    EXPECT_EQ(only_C, 2);
    EXPECT_GE(missing_records, 10);
}

TEST_F(DenseOracle, LogLikelihoodIsTheDenseMarginalDensity) {
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next) {
        LD want = dense_loglik(gen_of(L), pass().par);
        EXPECT_TRUE(near_dense(pass().loglik.at(L->id), want, 1e-10, 1e-12)) << "unit " << L->id;
    }
}

TEST_F(DenseOracle, ConditionalMomentsOfTheLevel2Vector) {
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next) {
        DenseMoments M = dense_moments(gen_of(L), pass().par);
        for (int a = 0; a < d2; ++a) {
            EXPECT_TRUE(near_dense(L->uhat[a], M.uhat[a], 1e-10, 1e-12)) << "unit " << L->id
                                                                  << " uhat[" << a << "]";
            for (int b = 0; b < d2; ++b)
                EXPECT_TRUE(near_dense(L->Vu[a * d2 + b], M.Vu[a][b], 1e-10, 1e-12))
                    << "unit " << L->id << " Vu(" << a << "," << b << ")";
        }
        for (int a = 0; a < d2; ++a)
            for (int b = 0; b < d2; ++b)
                EXPECT_TRUE(near_dense(L->Euu[a * d2 + b],
                                  M.uhat[a] * M.uhat[b] + M.Vu[a][b], 1e-10, 1e-12))
                    << "unit " << L->id << " Euu(" << a << "," << b << ")";
    }
}

template <class K>
void check_records(const L2Unit* L, const L1Unit<K>* rec, const DenseMoments& M, double V,
                   const GenRecord& (*find)(const L2Unit*, const L1Unit<K>*)) {
    for (; rec != nullptr; rec = rec->next) {
        if (rec->nval == 0) {
            // Nothing is known about a missing record's error beyond its prior.
            EXPECT_EQ(rec->ehat[0], 0.0) << "unit " << L->id;
            EXPECT_EQ(rec->Ve[0], V) << "unit " << L->id;
            EXPECT_EQ(rec->Eee[0], V) << "unit " << L->id;
            continue;
        }
        const auto& [ehat, Ve] = M.e.at(&find(L, rec));
        EXPECT_TRUE(near_dense(rec->ehat[0], ehat, 1e-10, 1e-12)) << "unit " << L->id;
        EXPECT_TRUE(near_dense(rec->Ve[0], Ve, 1e-10, 1e-12)) << "unit " << L->id;
        EXPECT_TRUE(near_dense(rec->Eee[0], ehat * ehat + Ve, 1e-10, 1e-12)) << "unit " << L->id;
        // The residual from the unit's conditional mean is the error's mean.
        EXPECT_TRUE(near_dense(rec->ro[0], ehat, 1e-10, 1e-12)) << "unit " << L->id;
    }
}

TEST_F(DenseOracle, ConditionalMomentsOfTheLevel1Errors) {
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next) {
        DenseMoments M = dense_moments(gen_of(L), pass().par);
        check_records<KindR>(L, L->headR, M, pass().ps.oldsgRR[0][0], &gen_record<KindR>);
        check_records<KindC>(L, L->headC, M, pass().ps.oldsgCC[0][0], &gen_record<KindC>);
    }
}

TEST_F(DenseOracle, UnitWithNothingObserved) {
    int seen = 0;
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next) {
        if (!nothing_observed(L)) continue;
        ++seen;
        EXPECT_NEAR(pass().loglik.at(L->id), 0.0, 1e-12) << "unit " << L->id;
        for (int a = 0; a < d2; ++a) {
            EXPECT_EQ(L->uhat[a], 0.0) << "unit " << L->id;
            for (int b = 0; b < d2; ++b)
                EXPECT_NEAR(L->Vu[a * d2 + b], pass().ps.oldv2[a][b], 1e-12) << "unit " << L->id;
        }
    }
    EXPECT_EQ(seen, 2);
}

TEST_F(DenseOracle, ScoreIsTheGradientOfTheDenseLogLikelihood) {
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next) {
        std::vector<LD> g = numerical_gradient(gen_of(L), pass().par);
        ASSERT_EQ(int(g.size()), npar);
        for (int k = 0; k < npar; ++k)
            EXPECT_TRUE(near_dense(L->Sj[k], g[k], 1e-6, 1e-8)) << "unit " << L->id << " Sj[" << k
                                                          << "]";
    }
}

// The layout of Sj that the gradient above assumes: v2 element (i, j) at
// nalpha + i d2 - i (i - 1) / 2 + (j - i).
TEST_F(DenseOracle, ScoreLayoutOfV2) {
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < d2; ++j) {
            int a = std::min(i, j), b = std::max(i, j);
            EXPECT_EQ(v2idx[i * d2 + j], a * d2 - a * (a - 1) / 2 + (b - a));
        }
}

// Moves parameter k of the layout of Sj by d (an off-diagonal element of v2
// moves both of its positions).
void perturb(Params& p, int k, LD d) {
    if (k < nalpha) {
        p.alpha[k] += d;
        return;
    }
    if (k == npar - 2) {
        p.sgRR += d;
        return;
    }
    if (k == npar - 1) {
        p.sgCC += d;
        return;
    }
    int n = k - nalpha;
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j)
            if (n-- == 0) {
                p.v2[i][j] += d;
                if (i != j) p.v2[j][i] += d;
                return;
            }
}

// The closed-form unit score and Hessian at the parameters of the pass: the
// score equals the unit's Sj of the pass, and the Hessian the second
// differences of the dense log-likelihood, (f(++) - f(+-) - f(-+) + f(--)) / 4h^2.
TEST_F(DenseOracle, ClosedFormHessianIsTheSecondDerivativeOfTheDenseLogLikelihood) {
    const Params& par = pass().par;
    const ParameterSet& ps = pass().ps;
    InformationPoint pt;
    ASSERT_NO_THROW(prepare_information_point(kDims, ps.oldalpha[0], ps.oldv2[0], ps.oldsgRR[0][0],
                                              ps.oldsgCC[0][0], pt));
    UnitViewBuffer buf;
    const LD h = 1e-5L;
    const UnitStore& store = pass().store;
    size_t units = 0;
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next, ++units) {
        ASSERT_LT(units, store.units.size());
        const UnitData& unit = store.units[units];
        ASSERT_EQ(unit.id, L->id) << "the store and the linked units in the same order";
        // Every third unit, and all without an observed value or record.
        if (units % 3 != 0 && !nothing_observed(L) && L->n1R + L->n1C > 0) continue;
        std::vector<double> s(npar), H(npar * npar, 0.0);
        ASSERT_TRUE(unit_score_hessian(kDims, fill_unit_view(kDims, store, unit, buf), pt, s.data(), H.data()));
        for (int k = 0; k < npar; ++k)
            EXPECT_TRUE(near_dense(s[k], L->Sj[k], 1e-9, 1e-11)) << "unit " << L->id << " s[" << k
                                                                << "]";
        const GenUnit& u = gen_of(L);
        for (int k = 0; k < npar; ++k)
            for (int l = k; l < npar; ++l) {
                auto f = [&](LD dk, LD dl) {
                    Params q = par;
                    perturb(q, k, dk);
                    perturb(q, l, dl);
                    return dense_loglik(u, q);
                };
                LD want = (f(h, h) - f(h, -h) - f(-h, h) + f(-h, -h)) / (4.0L * h * h);
                EXPECT_TRUE(near_dense(H[k * npar + l], want, 1e-6, 1e-7))
                    << "unit " << L->id << " H(" << k << "," << l << ")";
            }
    }
}

// The closed forms from each unit's whole covariance, which the Newton
// finish uses (they hold at a singular v2 too), read the first model's
// store: the log-likelihood, the moments and the score are the pass's, the
// Hessian that of the first model's factored form.
TEST_F(DenseOracle, DenseFormsOnTheStoreAreThoseOfThePass) {
    const ParameterSet& ps = pass().ps;
    const GeneralPoint gp{std::vector<double>(ps.oldalpha[0], ps.oldalpha[0] + nalpha),
                          std::vector<double>(ps.oldv2[0], ps.oldv2[0] + d2 * d2),
                          {std::vector<double>{ps.oldsgRR[0][0]}, std::vector<double>{ps.oldsgCC[0][0]}}};
    InformationPoint pt;
    ASSERT_NO_THROW(prepare_information_point(kDims, ps.oldalpha[0], ps.oldv2[0], ps.oldsgRR[0][0],
                                              ps.oldsgCC[0][0], pt));
    UnitViewBuffer buf;
    const UnitStore& store = pass().store;
    std::vector<double> roR(static_cast<size_t>(store.NR), 0.0), roC(static_cast<size_t>(store.NC), 0.0);
    size_t u = 0;
    for (const L2Unit* L = pass().head; L != nullptr; L = L->next, ++u) {
        ASSERT_LT(u, store.units.size());
        const UnitData& unit = store.units[u];
        ASSERT_EQ(unit.id, L->id);
        std::vector<double> s(npar), H(npar * npar, 0.0), s1(npar), H1(npar * npar, 0.0);
        double logl = 0.0;
        ASSERT_TRUE(general_unit_score_hessian(kDims, store, u, gp, s.data(), H.data(), &logl));
        EXPECT_TRUE(near_dense(logl, pass().loglik.at(L->id), 1e-11, 1e-12)) << "unit " << L->id;
        ASSERT_TRUE(unit_score_hessian(kDims, fill_unit_view(kDims, store, unit, buf), pt, s1.data(), H1.data()));
        for (int k = 0; k < npar; ++k) {
            EXPECT_TRUE(near_dense(s[k], L->Sj[k], 1e-9, 1e-11)) << "unit " << L->id << " s[" << k << "]";
            for (int l = k; l < npar; ++l)
                EXPECT_TRUE(near_dense(H[k * npar + l], H1[k * npar + l], 1e-9, 1e-11))
                    << "unit " << L->id << " H(" << k << "," << l << ")";
        }
        std::vector<double> uhat(d2), Vu(d2 * d2);
        ASSERT_TRUE(general_unit_moments(kDims, store, u, gp, uhat.data(), Vu.data(), roR.data(), roC.data()));
        for (int a = 0; a < d2; ++a) {
            EXPECT_TRUE(near_dense(uhat[a], L->uhat[a], 1e-10, 1e-12)) << "unit " << L->id;
            for (int b = 0; b < d2; ++b)
                EXPECT_TRUE(near_dense(Vu[a * d2 + b], L->Vu[a * d2 + b], 1e-10, 1e-12)) << "unit " << L->id;
        }
        // The residuals of the observed records, whichever their order.
        auto sums = [](auto rec) {
            std::pair<double, double> t{0.0, 0.0};
            for (; rec != nullptr; rec = rec->next)
                if (rec->nval > 0) t = {t.first + rec->ro[0], t.second + rec->ro[0] * rec->ro[0]};
            return t;
        };
        auto stored = [](const std::vector<double>& ro, int first, int n) {
            std::pair<double, double> t{0.0, 0.0};
            for (int r = first; r < first + n; ++r) t = {t.first + ro[static_cast<size_t>(r)], t.second + ro[static_cast<size_t>(r)] * ro[static_cast<size_t>(r)]};
            return t;
        };
        const auto wantR = sums(L->headR), gotR = stored(roR, unit.firstR, unit.n1Rval);
        const auto wantC = sums(L->headC), gotC = stored(roC, unit.firstC, unit.n1Cval);
        EXPECT_NEAR(gotR.first, wantR.first, 1e-10) << "unit " << L->id;
        EXPECT_NEAR(gotR.second, wantR.second, 1e-10) << "unit " << L->id;
        EXPECT_NEAR(gotC.first, wantC.first, 1e-10) << "unit " << L->id;
        EXPECT_NEAR(gotC.second, wantC.second, 1e-10) << "unit " << L->id;
    }
}

}  // namespace
