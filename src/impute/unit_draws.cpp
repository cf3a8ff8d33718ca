#include "impute/unit_draws.h"

#include <vector>

#include "matrix/quiet_cholesky.h"

namespace mlfs {

namespace {

struct Work {
    std::vector<double> mu, Del, R, h, b, zb, x, known;
};

// A kind's records of the unit, with what their outcomes' means need.
struct KindRecords {
    int t, nY, nZ, zq, nD, B, fixed_row, stride, width, first, n;
    const double* recs;
};

template <class K>
KindRecords records_of(const K kind, int t, const UnitStore& store, const UnitData& unit) {
    KindRecords k{};
    k.t = t;
    k.nY = kind.nY;
    k.nZ = kind.nZ;
    k.zq = 1 + kind.nZ;
    k.nD = kind.nD;
    k.B = kind.block;
    k.fixed_row = kind.fixed_row;
    k.stride = kind.stride;
    k.width = outcome_width(kind);
    k.first = t == 0 ? unit.firstR : unit.firstC;
    k.n = t == 0 ? unit.n1R : unit.n1C;
    k.recs = (t == 0 ? store.recR : store.recC).data();
    return k;
}

// The fixed part of outcome k of a record: d . (the k-th block of the
// kind's fixed coefficients), summed over d from 0.0.
double fixed_part(const KindRecords& k, const double* d, const double* alpha, int outcome) {
    double f = 0.0;
    for (int b = 0; b < k.nD; ++b) f = f + d[b] * alpha[k.fixed_row + outcome * k.nD + b];
    return f;
}

// x . c over the outcome's coefficients c (zq of them from `c`).
double design_part(const KindRecords& k, const double* x, const double* c) {
    double s = 0.0;
    for (int i = 0; i < k.zq; ++i) s = s + x[i] * c[i];
    return s;
}

// The observed residuals e_o of a record from its fixed part and its
// coefficients c: (y - fixed) - x . c, as the passes form them (c the
// coefficients' means for the information about b, the drawn coefficients
// for the errors).
void observed_residuals(const KindRecords& k, const double* rec, const double* x,
                        const double* alpha, const double* c, const OutcomeSplit& s, double* e) {
    const double* d = rec + k.width + k.nZ;
    for (int a = 0; a < s.no; ++a) {
        const int out = s.o[a];
        e[a] = (rec[out] - fixed_part(k, d, alpha, out)) - design_part(k, x, c + k.B + out * k.zq);
    }
}

void record_x(const KindRecords& k, const double* rec, double* x) {
    x[0] = 1.0;
    for (int i = 0; i < k.nZ; ++i) x[1 + i] = rec[k.width + i];
}

}  // namespace

bool draw_unit(const Dims& dm, const UnitStore& store, size_t u, const DrawConstants& dc,
               const UnitSums& sums, NormalStream& z, double* y2, double* yR, double* yC,
               bool copy_observed) {
    const UnitData& unit = store.units[u];
    const int qRC = dm.qRC, d2 = dm.d2, k2 = dm.k2;
    const double* alpha = dc.par.alpha.data();
    const double* X2 = unit.X2.data();
    const Level2Draw& L2 = dc.L2[unit_mask(dm, store, u)];
    const OutcomeSplit& s2 = L2.s;
    thread_local Work w;
    w.mu.assign(static_cast<size_t>(d2), 0.0);
    // x of a record, or the zq x nY numbers of a kind's sums.
    const int nZ = dm.R.nZ > dm.C.nZ ? dm.R.nZ : dm.C.nZ, nY = dm.R.nY > dm.C.nY ? dm.R.nY : dm.C.nY;
    w.x.assign(static_cast<size_t>((1 + nZ) * (nY > 1 ? nY : 1)), 0.0);

    // The means of u's entries: the coefficients' and the level-2 outcomes'.
    for (int j = 0; j < k2; ++j) {
        const DesignColumn& c = dm.xbeta2_cols[j];
        w.mu[c.row] = w.mu[c.row] + X2[c.src] * alpha[dm.alp2_row + j];
    }
    double r2o[8];
    for (int a = 0; a < s2.no; ++a)
        r2o[a] = unit_outcome(dm, store, u, s2.o[a]) - w.mu[qRC + s2.o[a]];

    // Del = Om11I + sum Zo' A Zo and h = F e2_o + sum Zo' A e_o, records in
    // store order, kind R first; b given the data is N(Del^-1 h, Del^-1).
    const size_t Q = static_cast<size_t>(qRC) * qRC;
    w.Del.assign(L2.Om11I.begin(), L2.Om11I.end());
    w.h.assign(static_cast<size_t>(qRC), 0.0);
    for (int i = 0; i < qRC; ++i) {
        double s = 0.0;
        for (int a = 0; a < s2.no; ++a) s = s + L2.F[i * s2.no + a] * r2o[a];
        w.h[i] = s;
    }
    const KindRecords kinds[2] = {records_of(dm.R, 0, store, unit), records_of(dm.C, 1, store, unit)};
    double e[8], we[8];
    // The records with every outcome observed, through their sums: block
    // (a, c) of their Zo' A Zo is A_ac x x', and block a of Zo' A e_o is
    // sum_c A_ac (x y_c' - x d' alpha_c - x x' mu_c).
    for (const KindRecords& k : kinds) {
        if (k.nY == 0 || sums.count[k.t][u] == 0) continue;
        const int zq = k.zq, nY = k.nY, nD = k.nD;
        const double* xx = sums.sums[k.t].data() + u * sums.width[k.t];
        const double* xy = xx + zq * zq;
        const double* xd = xy + zq * nY;
        const Level1Draw& L1 = dc.L1[k.t][(1u << nY) - 1u];
        double* rc = w.x.data();
        for (int c = 0; c < nY; ++c) {
            const double* mu_c = w.mu.data() + k.B + c * zq;
            for (int i = 0; i < zq; ++i) {
                double f = 0.0;
                for (int b = 0; b < nD; ++b) f = f + xd[i * nD + b] * alpha[k.fixed_row + c * nD + b];
                double m = 0.0;
                for (int j = 0; j < zq; ++j) m = m + xx[i * zq + j] * mu_c[j];
                rc[c * zq + i] = (xy[i * nY + c] - f) - m;
            }
        }
        for (int a = 0; a < nY; ++a) {
            const int ca = k.B + a * zq;
            for (int c = 0; c < nY; ++c) {
                const int cb = k.B + c * zq;
                const double Aac = L1.A[a * nY + c];
                for (int i = 0; i < zq; ++i) {
                    double* row = w.Del.data() + static_cast<size_t>(ca + i) * qRC + cb;
                    for (int j = 0; j < zq; ++j) row[j] = row[j] + Aac * xx[i * zq + j];
                    w.h[ca + i] = w.h[ca + i] + Aac * rc[c * zq + i];
                }
            }
        }
    }
    // The records with some outcome missing, one by one, from their copies.
    for (const KindRecords& k : kinds) {
        if (k.nY == 0) continue;
        const int end = sums.first_incomplete[k.t][u + 1];
        for (int copy = sums.first_incomplete[k.t][u]; copy < end; ++copy) {
            const Level1Draw& L1 = dc.L1[k.t][sums.incomplete_mask[k.t][copy]];
            const OutcomeSplit& s = L1.s;
            if (s.no == 0) continue;
            const double* rec = sums.incomplete[k.t].data() + static_cast<size_t>(copy) * k.stride;
            double* x = w.x.data();
            record_x(k, rec, x);
            observed_residuals(k, rec, x, alpha, w.mu.data(), s, e);
            for (int a = 0; a < s.no; ++a) {
                double t = 0.0;
                for (int c = 0; c < s.no; ++c) t = t + L1.A[a * s.no + c] * e[c];
                we[a] = t;
            }
            for (int a = 0; a < s.no; ++a) {
                const int ca = k.B + s.o[a] * k.zq;
                for (int c = 0; c < s.no; ++c) {
                    const int cb = k.B + s.o[c] * k.zq;
                    const double Aac = L1.A[a * s.no + c];
                    for (int i = 0; i < k.zq; ++i) {
                        double* row = w.Del.data() + static_cast<size_t>(ca + i) * qRC + cb;
                        const double Ai = Aac * x[i];
                        for (int j = 0; j < k.zq; ++j) row[j] = row[j] + Ai * x[j];
                    }
                }
                for (int i = 0; i < k.zq; ++i) w.h[ca + i] = w.h[ca + i] + x[i] * we[a];
            }
        }
    }

    // Del = R R': bhat solves R R' bhat = h, and b = bhat + R'^-1 z has
    // covariance Del^-1.
    w.R.resize(Q);  // quiet_cholesky writes all of it
    if (qRC > 0 && quiet_cholesky(w.Del.data(), w.R.data(), qRC) >= 0) return false;
    const double* R = w.R.data();
    w.b.assign(static_cast<size_t>(qRC), 0.0);
    for (int i = 0; i < qRC; ++i) {  // R v = h, v kept in b
        double s = w.h[i];
        for (int j = 0; j < i; ++j) s = s - R[i * qRC + j] * w.b[j];
        w.b[i] = s / R[i * qRC + i];
    }
    std::vector<double>& zb = w.zb;
    zb.resize(static_cast<size_t>(qRC));
    for (int i = 0; i < qRC; ++i) zb[i] = z.next();
    for (int i = qRC - 1; i >= 0; --i) {  // R' (bhat + w) = v + z, from the last row
        double s = w.b[i] + zb[i];
        for (int j = i + 1; j < qRC; ++j) s = s - R[j * qRC + i] * w.b[j];
        w.b[i] = s / R[i * qRC + i];
    }

    // The level-2 outcomes: e2_m = G (b, e2_o) + Lm z.
    w.known.assign(w.b.begin(), w.b.end());
    for (int a = 0; a < s2.no; ++a) w.known.push_back(r2o[a]);
    const int nk = qRC + s2.no;
    double zm[8];
    for (int a = 0; a < s2.nm; ++a) zm[a] = z.next();
    for (int k = 0; k < dm.nY2; ++k) y2[k] = unit_outcome(dm, store, u, k);
    for (int a = 0; a < s2.nm; ++a) {
        double g = 0.0;
        for (int j = 0; j < nk; ++j) g = g + L2.G[a * nk + j] * w.known[j];
        double n = 0.0;
        for (int l = 0; l <= a; ++l) n = n + L2.Lm[a * s2.nm + l] * zm[l];
        y2[s2.m[a]] = w.mu[qRC + s2.m[a]] + (g + n);
    }

    // The records: e_m = K e_o + Lm z; a missing outcome is its fixed part
    // plus x . (mu + b) of its coefficients plus e_m.
    for (int i = 0; i < qRC; ++i) w.b[i] = w.mu[i] + w.b[i];
    for (const KindRecords& k : kinds) {
        double* out = k.t == 0 ? yR : yC;
        if (copy_observed)
            for (int r = 0; r < k.n; ++r) {
                const size_t at = static_cast<size_t>(k.first) + r;
                for (int j = 0; j < k.nY; ++j) out[at * k.nY + j] = k.recs[at * k.stride + j];
            }
        if (k.nY == 0) continue;
        const int end = sums.first_incomplete[k.t][u + 1];
        for (int copy = sums.first_incomplete[k.t][u]; copy < end; ++copy) {
            const double* rec = sums.incomplete[k.t].data() + static_cast<size_t>(copy) * k.stride;
            double* y = out + static_cast<size_t>(sums.incomplete_at[k.t][copy]) * k.nY;
            const Level1Draw& L1 = dc.L1[k.t][sums.incomplete_mask[k.t][copy]];
            const OutcomeSplit& s = L1.s;
            double* x = w.x.data();
            record_x(k, rec, x);
            // The observed errors given the drawn coefficients.
            if (s.no > 0) observed_residuals(k, rec, x, alpha, w.b.data(), s, e);
            for (int a = 0; a < s.nm; ++a) zm[a] = z.next();
            const double* d = rec + k.width + k.nZ;
            for (int a = 0; a < s.nm; ++a) {
                double em = 0.0;
                for (int c = 0; c < s.no; ++c) em = em + L1.K[a * s.no + c] * e[c];
                double n = 0.0;
                for (int l = 0; l <= a; ++l) n = n + L1.Lm[a * s.nm + l] * zm[l];
                const int outc = s.m[a];
                y[outc] = (fixed_part(k, d, alpha, outc) + design_part(k, x, w.b.data() + k.B + outc * k.zq)) +
                          (em + n);
            }
        }
    }
    return true;
}

}  // namespace mlfs
