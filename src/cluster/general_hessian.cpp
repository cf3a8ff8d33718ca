#include "cluster/general_hessian.h"

#include <cmath>

#include "data/outcome_masks.h"
#include "matrix/cholesky.h"

namespace mlfs {

namespace {

// A covariance parameter's S_t as a list of outer products: the pairs
// (x, y) give x y'. For v2 the entries are columns of A, for Sig unit
// vectors at observed values.
struct Direction {
    bool of_v2;
    std::vector<int> x, y;
};

// The unit laid out as its observed values.
struct DenseUnit {
    int n = 0;
    std::vector<double> y, A, M;  // n; n x d2; n x nalpha
    std::vector<int> kind, record, outcome;
};

// Fills du (its vectors keep their capacity from unit to unit).
void lay_out(const Dims& dm, const UnitStore& store, size_t u, DenseUnit& du) {
    const UnitData& unit = store.units[u];
    const int d2 = dm.d2, nalpha = dm.nalpha;
    const double* X2 = unit.X2.data();
    du.n = 0;
    for (std::vector<double>* v : {&du.y, &du.A, &du.M}) v->clear();
    for (std::vector<int>* v : {&du.kind, &du.record, &du.outcome}) v->clear();
    auto add_row = [&](double y, int kind, int record, int outcome) {
        du.y.push_back(y);
        du.A.resize(du.A.size() + static_cast<size_t>(d2), 0.0);
        du.M.resize(du.M.size() + static_cast<size_t>(nalpha), 0.0);
        du.kind.push_back(kind);
        du.record.push_back(record);
        du.outcome.push_back(outcome);
        ++du.n;
    };
    const unsigned m2 = unit_mask(dm, store, u);
    for (int k = 0; k < dm.nY2; ++k) {
        if (((m2 >> k) & 1u) == 0) continue;
        add_row(unit_outcome(dm, store, u, k), -1, -1, k);
        du.A[static_cast<size_t>(du.n - 1) * d2 + dm.qRC + k] = 1.0;
        double* m = du.M.data() + static_cast<size_t>(du.n - 1) * nalpha;
        for (int c = 0; c < dm.kY; ++c)
            if (dm.xbetaY_cols[c].row == k) m[dm.alpX2_row + c] = X2[dm.xbetaY_cols[c].src];
    }
    auto kind_rows = [&](const auto kd, int t) {
        const int first = t == 0 ? unit.firstR : unit.firstC;
        const int nval = t == 0 ? unit.n1Rval : unit.n1Cval;
        const std::vector<double>& recs = t == 0 ? store.recR : store.recC;
        const int zq = 1 + kd.nZ, width = outcome_width(kd);
        for (int r = first; r < first + nval; ++r) {
            const double* rec = recs.data() + static_cast<size_t>(r) * kd.stride;
            const double* z = rec + width;
            const double* d = z + kd.nZ;
            const unsigned mask = record_mask(dm, store, t, static_cast<size_t>(r), unit, r - first);
            for (int k = 0; k < kd.nY; ++k) {
                if (((mask >> k) & 1u) == 0) continue;
                add_row(rec[k], t, r, k);
                double* a = du.A.data() + static_cast<size_t>(du.n - 1) * d2;
                double* m = du.M.data() + static_cast<size_t>(du.n - 1) * nalpha;
                for (int b = 0; b < kd.nD; ++b) m[kd.fixed_row + k * kd.nD + b] = d[b];
                for (int i = 0; i < zq; ++i) a[kd.block + k * zq + i] = i == 0 ? 1.0 : z[i - 1];
                for (int c = 0; c < kd.k; ++c) {
                    const int row = kd.cols[c].row;
                    if (row / zq == k) m[kd.xbeta_row + c] = a[kd.block + row] * X2[kd.cols[c].src];
                }
            }
        }
    };
    kind_rows(dm.R, 0);
    kind_rows(dm.C, 1);
}

// The covariance parameters in score order, each as its outer products,
// into dirs (resized; each direction's lists keep their capacity).
void directions(const Dims& dm, const DenseUnit& du, std::vector<Direction>& dirs) {
    const int d2 = dm.d2;
    const int nY[2] = {dm.R.nY, dm.C.nY};
    dirs.resize(static_cast<size_t>(d2 * (d2 + 1) / 2 + nY[0] * (nY[0] + 1) / 2 + nY[1] * (nY[1] + 1) / 2));
    size_t at = 0;
    auto next = [&](bool of_v2) -> Direction& {
        Direction& t = dirs[at++];
        t.of_v2 = of_v2;
        t.x.clear();
        t.y.clear();
        return t;
    };
    for (int i = 0; i < d2; ++i)
        for (int j = i; j < d2; ++j) {
            Direction& t = next(true);
            t.x.push_back(i);
            t.y.push_back(j);
            if (i != j) {
                t.x.push_back(j);
                t.y.push_back(i);
            }
        }
    for (int kind = 0; kind < 2; ++kind)
        for (int k = 0; k < nY[kind]; ++k)
            for (int l = k; l < nY[kind]; ++l) {
                Direction& t = next(false);
                // The unit's values at outcomes k and l of the same record.
                for (int a = 0; a < du.n; ++a) {
                    if (du.kind[a] != kind || du.outcome[a] != k) continue;
                    for (int b = 0; b < du.n; ++b) {
                        if (du.kind[b] != kind || du.record[b] != du.record[a] || du.outcome[b] != l) continue;
                        t.x.push_back(a);
                        t.y.push_back(b);
                        if (k != l) {
                            t.x.push_back(b);
                            t.y.push_back(a);
                        }
                    }
                }
            }
}

// The unit's covariance S = A v2 A' + E, its inverse P and log-determinant,
// and r = y - M alpha, q = P r.
struct DenseCovariance {
    std::vector<double> P, r, q;
    double logdet = 0.0;
    std::vector<double> Av, S, L;  // work
};

// What one thread reuses from unit to unit: nothing of a unit's numbers
// outlives its call, only the vectors' capacity.
struct DenseScratch {
    DenseUnit du;
    DenseCovariance dc;
    std::vector<double> G, PM, W, g, v, Pv, B, PB;
    std::vector<Direction> dirs;
    // The rows at which a column of A or M, or a v_t, is not zero, in
    // ascending order: a sum over them is the sum over all rows, bit for
    // bit (each sum starts at +0, and a term with a zero factor is a zero
    // that leaves any sum as it is).
    std::vector<std::vector<int>> nzA, nzM, nzv;
};

// lists[c] = the rows i (ascending) with X[i * cols + c] != 0, for X (rows x cols).
void nonzero_rows(const std::vector<double>& X, int rows, int cols, std::vector<std::vector<int>>& lists) {
    lists.resize(static_cast<size_t>(cols));
    for (std::vector<int>& l : lists) l.clear();
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c)
            if (X[static_cast<size_t>(i) * cols + c] != 0.0) lists[static_cast<size_t>(c)].push_back(i);
}

DenseScratch& scratch() {
    thread_local DenseScratch s;
    return s;
}

// ws.G (n x d2) = P A and ws.PM (n x nalpha) = P M for the unit's P, with
// ws.nzA and ws.nzM the nonzero rows of A's and M's columns.
void times_P(const Dims& dm, const DenseUnit& du, const std::vector<double>& P, DenseScratch& ws) {
    const int d2 = dm.d2, nalpha = dm.nalpha, n = du.n;
    const size_t N = static_cast<size_t>(n);
    std::vector<double>& G = ws.G;
    std::vector<double>& PM = ws.PM;
    G.assign(N * d2, 0.0);
    PM.assign(N * nalpha, 0.0);
    nonzero_rows(du.A, n, d2, ws.nzA);
    nonzero_rows(du.M, n, nalpha, ws.nzM);
    const std::vector<std::vector<int>>& nzA = ws.nzA;
    const std::vector<std::vector<int>>& nzM = ws.nzM;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < d2; ++c) {
            double g = 0.0;
            for (int j : nzA[c]) g = g + P[i * n + j] * du.A[j * d2 + c];
            G[i * d2 + c] = g;
        }
        for (int a = 0; a < nalpha; ++a) {
            double m = 0.0;
            for (int j : nzM[a]) m = m + P[i * n + j] * du.M[j * nalpha + a];
            PM[i * nalpha + a] = m;
        }
    }
}

bool factor_unit(const Dims& dm, const DenseUnit& du, const GeneralPoint& pt, DenseCovariance& dc) {
    const int d2 = dm.d2, nalpha = dm.nalpha, n = du.n;
    const size_t N = static_cast<size_t>(n);
    std::vector<double>& Av = dc.Av;
    std::vector<double>& S = dc.S;
    std::vector<double>& L = dc.L;
    Av.assign(N * d2, 0.0);
    S.assign(N * N, 0.0);
    L.assign(N * N, 0.0);
    dc.P.assign(N * N, 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d2; ++c) {
            double t = 0.0;
            for (int k = 0; k < d2; ++k) t = t + du.A[i * d2 + k] * pt.v2[k * d2 + c];
            Av[i * d2 + c] = t;
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double t = 0.0;
            for (int c = 0; c < d2; ++c) t = t + Av[i * d2 + c] * du.A[j * d2 + c];
            if (du.kind[i] >= 0 && du.kind[i] == du.kind[j] && du.record[i] == du.record[j]) {
                const int nY = du.kind[i] == 0 ? dm.R.nY : dm.C.nY;
                t = t + pt.Sig[du.kind[i]][du.outcome[i] * nY + du.outcome[j]];
            }
            S[i * n + j] = t;
        }
    dc.logdet = 0.0;
    if (n > 0) {
        if (chol(S.data(), L.data(), n) >= 0) return false;
        chol_inverse(L.data(), dc.P.data(), n);
        for (int i = 0; i < n; ++i) dc.logdet = dc.logdet + 2.0 * std::log(L[i * n + i]);
    }
    dc.r.assign(N, 0.0);
    dc.q.assign(N, 0.0);
    for (int i = 0; i < n; ++i) {
        double t = 0.0;
        for (int a = 0; a < nalpha; ++a) t = t + du.M[i * nalpha + a] * pt.alpha[a];
        dc.r[i] = du.y[i] - t;
    }
    for (int i = 0; i < n; ++i) {
        double t = 0.0;
        for (int j = 0; j < n; ++j) t = t + dc.P[i * n + j] * dc.r[j];
        dc.q[i] = t;
    }
    return std::isfinite(dc.logdet);
}

}  // namespace

bool general_unit_score_hessian(const Dims& dm, const UnitStore& store, size_t u,
                                const GeneralPoint& pt, double* s, double* H, double* logl) {
    const int d2 = dm.d2, nalpha = dm.nalpha, npar = dm.npar;
    DenseScratch& ws = scratch();
    DenseUnit& du = ws.du;
    lay_out(dm, store, u, du);
    const int n = du.n;
    const size_t N = static_cast<size_t>(n);
    DenseCovariance& dc = ws.dc;
    if (!factor_unit(dm, du, pt, dc)) return false;
    const std::vector<double>& P = dc.P;
    const std::vector<double>& q = dc.q;
    if (logl != nullptr) {
        // -(n log 2 pi + log det S + r' P r) / 2, r' P r in index order.
        double rq = 0.0;
        for (int i = 0; i < n; ++i) rq = rq + dc.r[i] * q[i];
        *logl = -0.5 * ((n * std::log(6.283185307179586) + dc.logdet) + rq);
    }
    // G = P A, PM = P M, W = A' P A, g = A' q.
    times_P(dm, du, P, ws);
    const std::vector<double>& G = ws.G;
    const std::vector<double>& PM = ws.PM;
    const std::vector<std::vector<int>>& nzA = ws.nzA;
    const std::vector<std::vector<int>>& nzM = ws.nzM;
    std::vector<double>& W = ws.W;
    std::vector<double>& g = ws.g;
    W.assign(static_cast<size_t>(d2) * d2, 0.0);
    g.assign(static_cast<size_t>(d2), 0.0);
    for (int c = 0; c < d2; ++c) {
        for (int e = 0; e < d2; ++e) {
            double t = 0.0;
            for (int i : nzA[c]) t = t + du.A[i * d2 + c] * G[i * d2 + e];
            W[c * d2 + e] = t;
        }
        double t = 0.0;
        for (int i : nzA[c]) t = t + du.A[i * d2 + c] * q[i];
        g[c] = t;
    }
    std::vector<Direction>& dirs = ws.dirs;
    directions(dm, du, dirs);
    const int nt = static_cast<int>(dirs.size());
    // v_t = S_t q (n each) and P v_t.
    std::vector<double>& v = ws.v;
    std::vector<double>& Pv = ws.Pv;
    v.assign(static_cast<size_t>(nt) * N, 0.0);
    Pv.assign(v.size(), 0.0);
    ws.nzv.resize(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        const Direction& D = dirs[t];
        double* vt = v.data() + static_cast<size_t>(t) * N;
        for (size_t p = 0; p < D.x.size(); ++p) {
            if (D.of_v2) {
                for (int i = 0; i < n; ++i) vt[i] = vt[i] + du.A[i * d2 + D.x[p]] * g[D.y[p]];
            } else {
                vt[D.x[p]] = vt[D.x[p]] + q[D.y[p]];
            }
        }
        std::vector<int>& nz = ws.nzv[static_cast<size_t>(t)];
        nz.clear();
        for (int j = 0; j < n; ++j)
            if (vt[j] != 0.0) nz.push_back(j);
        for (int i = 0; i < n; ++i) {
            double x = 0.0;
            for (int j : nz) x = x + P[i * n + j] * vt[j];
            Pv[static_cast<size_t>(t) * N + i] = x;
        }
    }
    const std::vector<std::vector<int>>& nzv = ws.nzv;
    // The score.
    for (int a = 0; a < nalpha; ++a) {
        double x = 0.0;
        for (int i : nzM[a]) x = x + du.M[i * nalpha + a] * q[i];
        s[a] = x;
    }
    for (int t = 0; t < nt; ++t) {
        const Direction& D = dirs[t];
        double tr = 0.0, quad = 0.0;
        for (size_t p = 0; p < D.x.size(); ++p) {
            if (D.of_v2) {
                tr = tr + W[D.y[p] * d2 + D.x[p]];
                quad = quad + g[D.x[p]] * g[D.y[p]];
            } else {
                tr = tr + P[D.y[p] * n + D.x[p]];
                quad = quad + q[D.x[p]] * q[D.y[p]];
            }
        }
        s[nalpha + t] = -0.5 * tr + 0.5 * quad;
    }
    // The Hessian, upper triangle.
    for (int a = 0; a < nalpha; ++a)
        for (int b = a; b < nalpha; ++b) {
            double x = 0.0;
            for (int i : nzM[a]) x = x + du.M[i * nalpha + a] * PM[i * nalpha + b];
            H[a * npar + b] = H[a * npar + b] - x;
        }
    for (int a = 0; a < nalpha; ++a)
        for (int t = 0; t < nt; ++t) {
            double x = 0.0;
            for (int i : nzv[t]) x = x + PM[i * nalpha + a] * v[static_cast<size_t>(t) * N + i];
            H[a * npar + nalpha + t] = H[a * npar + nalpha + t] - x;
        }
    // tr(P x y' P z w') = (y' P z)(w' P x), with P A and A' P A for columns of A.
    auto PP = [&](const Direction& D, size_t p, const Direction& E, size_t e) {
        // y' P z and w' P x for the pair p of D (x y') and e of E (z w').
        auto cross = [&](bool left_v2, int l, bool right_v2, int rr) {
            if (left_v2 && right_v2) return W[l * d2 + rr];
            if (left_v2) return G[rr * d2 + l];
            if (right_v2) return G[l * d2 + rr];
            return P[l * n + rr];
        };
        return cross(D.of_v2, D.y[p], E.of_v2, E.x[e]) * cross(E.of_v2, E.y[e], D.of_v2, D.x[p]);
    };
    for (int t = 0; t < nt; ++t)
        for (int w = t; w < nt; ++w) {
            const Direction& D = dirs[t];
            const Direction& E = dirs[w];
            double tr = 0.0;
            for (size_t p = 0; p < D.x.size(); ++p)
                for (size_t e = 0; e < E.x.size(); ++e) tr = tr + PP(D, p, E, e);
            double quad = 0.0;
            for (int i : nzv[t])
                quad = quad + v[static_cast<size_t>(t) * N + i] * Pv[static_cast<size_t>(w) * N + i];
            const int at = (nalpha + t) * npar + nalpha + w;
            H[at] = H[at] + (0.5 * tr - quad);
        }
    return true;
}

bool general_unit_reml_terms(const Dims& dm, const UnitStore& store, size_t u, const GeneralPoint& pt,
                             const double* C, double* F, double* T) {
    const int d2 = dm.d2, nalpha = dm.nalpha;
    DenseScratch& ws = scratch();
    DenseUnit& du = ws.du;
    lay_out(dm, store, u, du);
    const int n = du.n;
    const size_t N = static_cast<size_t>(n), D = static_cast<size_t>(d2), A_ = static_cast<size_t>(nalpha);
    DenseCovariance& dc = ws.dc;
    if (!factor_unit(dm, du, pt, dc)) return false;
    const std::vector<double>& P = dc.P;
    // G = P A, PM = P M, then A' P A (APA), A' P M (MPA, d2 x nalpha) and
    // PMC = P M C.
    times_P(dm, du, P, ws);
    const std::vector<double>& G = ws.G;
    const std::vector<double>& PM = ws.PM;
    const std::vector<std::vector<int>>& nzA = ws.nzA;
    std::vector<double> APA(D * D, 0.0), MPA(D * A_, 0.0), PMC(N * A_, 0.0), Wm(N * N, 0.0),
        WA(N * D, 0.0), AWA(D * D, 0.0);
    for (int c = 0; c < d2; ++c) {
        for (int e = 0; e < d2; ++e) {
            double t = 0.0;
            for (int i : nzA[c]) t = t + du.A[i * d2 + c] * G[i * d2 + e];
            APA[c * D + e] = t;
        }
        for (int a = 0; a < nalpha; ++a) {
            double t = 0.0;
            for (int i : nzA[c]) t = t + du.A[i * d2 + c] * PM[i * nalpha + a];
            MPA[c * A_ + a] = t;
        }
    }
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < nalpha; ++b) {
            double t = 0.0;
            for (int a = 0; a < nalpha; ++a) t = t + PM[i * nalpha + a] * C[a * nalpha + b];
            PMC[i * A_ + b] = t;
        }
    // W = PMC PM', W A and A' W A.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double t = 0.0;
            for (int a = 0; a < nalpha; ++a) t = t + PMC[i * A_ + a] * PM[j * nalpha + a];
            Wm[i * N + j] = t;
        }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d2; ++c) {
            double t = 0.0;
            for (int j : nzA[c]) t = t + Wm[i * N + j] * du.A[j * d2 + c];
            WA[i * D + c] = t;
        }
    for (int c = 0; c < d2; ++c)
        for (int e = 0; e < d2; ++e) {
            double t = 0.0;
            for (int i : nzA[c]) t = t + du.A[i * d2 + c] * WA[i * D + e];
            AWA[c * D + e] = t;
        }
    std::vector<Direction>& dirs = ws.dirs;
    directions(dm, du, dirs);
    const int nt = static_cast<int>(dirs.size());
    // F_t = sum over the pairs (x, y) of S_t of (M' P x)(M' P y)': M' P x is
    // a row of MPA for a column of A, a row of PM for a unit vector.
    auto left = [&](bool of_v2, int k) { return of_v2 ? MPA.data() + k * A_ : PM.data() + k * A_; };
    for (int t = 0; t < nt; ++t) {
        const Direction& Dt = dirs[t];
        double* Ft = F + static_cast<size_t>(t) * A_ * A_;
        for (size_t p = 0; p < Dt.x.size(); ++p) {
            const double* lx = left(Dt.of_v2, Dt.x[p]);
            const double* ly = left(Dt.of_v2, Dt.y[p]);
            for (int a = 0; a < nalpha; ++a)
                for (int b = 0; b < nalpha; ++b) Ft[a * nalpha + b] = Ft[a * nalpha + b] + lx[a] * ly[b];
        }
    }
    // tr(W x y' P z w') = (y' P z)(w' W x), each factor from the products
    // of A with P or W.
    auto cross = [&](const std::vector<double>& X, const std::vector<double>& XA, const std::vector<double>& AXA,
                     bool left_v2, int l, bool right_v2, int r) {
        if (left_v2 && right_v2) return AXA[l * D + r];
        if (left_v2) return XA[r * D + l];
        if (right_v2) return XA[l * D + r];
        return X[l * N + r];
    };
    for (int t = 0; t < nt; ++t)
        for (int w = t; w < nt; ++w) {
            const Direction& Dt = dirs[t];
            const Direction& Ew = dirs[w];
            double tr = 0.0;
            for (size_t p = 0; p < Dt.x.size(); ++p)
                for (size_t e = 0; e < Ew.x.size(); ++e)
                    tr = tr + cross(P, G, APA, Dt.of_v2, Dt.y[p], Ew.of_v2, Ew.x[e]) *
                                  cross(Wm, WA, AWA, Ew.of_v2, Ew.y[e], Dt.of_v2, Dt.x[p]);
            T[t * nt + w] = T[t * nt + w] + tr;
        }
    return true;
}

bool general_unit_moments(const Dims& dm, const UnitStore& store, size_t u, const GeneralPoint& pt,
                          double* uhat, double* Vu, double* roR, double* roC) {
    const int d2 = dm.d2;
    DenseScratch& ws = scratch();
    DenseUnit& du = ws.du;
    lay_out(dm, store, u, du);
    DenseCovariance& dc = ws.dc;
    if (!factor_unit(dm, du, pt, dc)) return false;
    const size_t D = static_cast<size_t>(d2);
    // g = A' q, uhat = v2 g.
    std::vector<double>& g = ws.g;
    g.assign(D, 0.0);
    for (int c = 0; c < d2; ++c) {
        double t = 0.0;
        for (int i = 0; i < du.n; ++i) t = t + du.A[i * d2 + c] * dc.q[i];
        g[c] = t;
    }
    for (int c = 0; c < d2; ++c) {
        double t = 0.0;
        for (int k = 0; k < d2; ++k) t = t + pt.v2[c * d2 + k] * g[k];
        uhat[c] = t;
    }
    double* ro[2] = {roR, roC};
    const int nY[2] = {dm.R.nY, dm.C.nY};
    for (int i = 0; i < du.n; ++i) {
        if (du.kind[i] < 0) continue;
        double t = 0.0;
        for (int c = 0; c < d2; ++c) t = t + du.A[i * d2 + c] * uhat[c];
        ro[du.kind[i]][static_cast<size_t>(du.record[i]) * nY[du.kind[i]] + du.outcome[i]] = dc.r[i] - t;
    }
    if (Vu == nullptr) return true;
    // Vu = v2 - (v2 A') P (A v2), with B = A v2 (n x d2).
    const size_t N = static_cast<size_t>(du.n);
    std::vector<double>& B = ws.B;
    std::vector<double>& PB = ws.PB;
    B.assign(N * D, 0.0);
    PB.assign(N * D, 0.0);
    for (int i = 0; i < du.n; ++i)
        for (int c = 0; c < d2; ++c) {
            double t = 0.0;
            for (int k = 0; k < d2; ++k) t = t + du.A[i * d2 + k] * pt.v2[k * d2 + c];
            B[i * D + c] = t;
        }
    for (int i = 0; i < du.n; ++i)
        for (int c = 0; c < d2; ++c) {
            double t = 0.0;
            for (int j = 0; j < du.n; ++j) t = t + dc.P[i * N + j] * B[j * D + c];
            PB[i * D + c] = t;
        }
    for (int c = 0; c < d2; ++c)
        for (int e = 0; e < d2; ++e) {
            double t = 0.0;
            for (int i = 0; i < du.n; ++i) t = t + B[i * D + c] * PB[i * D + e];
            Vu[c * D + e] = pt.v2[c * D + e] - t;
        }
    return true;
}

}  // namespace mlfs
