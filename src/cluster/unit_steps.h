// The steps of one unit in a pass, written once for any sizes D: the Dims
// of the core, or the FixedQDims of a shape read at run time (see
// fixed_q_dims.h). unit_pass_steps (unit_kernel.h) is what the core calls;
// the templates are here so that a test can run both kinds of sizes on the
// same data and find the same doubles.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "cluster/unit_kernel.h"
#include "matrix/fixed_cholesky.h"
#include "matrix/fixed_products.h"

namespace mlfs {

namespace unit_steps {

// Zo of a record: 1, then its z-covariates.
template <class K>
inline void z_row(const double* rec, const K kd, double* Zo) {
    const double* z = record_z(rec, kd);
    Zo[0] = 1.0;
    for (int j = 0; j < kd.nZ; ++j) Zo[1 + j] = z[j];
}

// eo = (yo - Do alpha_fixed) - ZXo alpha_xbeta, with ZXo = Zo Xbeta formed
// from its one designed entry per column (the other terms of each sum are
// exact zeros: Zo and X2 are finite).
template <class K>
inline double residual(const double* rec, const K kd, const double* Zo, const double* x,
                       const double* oldalpha) {
    const double* d = record_d(rec, kd);
    const double* af = oldalpha + kd.fixed_row;
    double s = 0.0;
    for (int a = 0; a < kd.p; ++a) s = s + d[a] * af[a];
    double t = -1.0 * s;
    t = t + rec[0];
    const double* ax = oldalpha + kd.xbeta_row;
    double s2 = 0.0;
    for (int j = 0; j < kd.k; ++j) {
        double zx = 0.0 + Zo[kd.cols[j].row] * x[j];
        s2 = s2 + zx * ax[j];
    }
    double eo = -1.0 * s2;
    return eo + t;
}


template <class D>
void xbeta2t_v2I_row_of(const D& dm, const double* x, const PassConstants& pc, int i,
                        double* row) {
    const auto d2 = dm.d2;
    const int r = dm.xbeta2_cols[i].row;
    if (pc.v2I_finite) {
        // Only the designed entry of row i of Xbeta2t contributes.
        for (int c = 0; c < d2; ++c) row[c] = 0.0 + x[i] * pc.v2I[r * d2 + c];
    } else {
        for (int c = 0; c < d2; ++c) {
            double s = 0.0;
            for (int k = 0; k < d2; ++k) s = s + (k == r ? x[i] : 0.0) * pc.v2I[k * d2 + c];
            row[c] = s;
        }
    }
}


template <class K, class Q>
void residuals_and_ZV(const K kd, Q qRC, const double* rec, int nval, const double* x,
                      const double* oldalpha, const Level1Pattern& pat, double* eo, double* ZVZ,
                      double* ZVe) {
    const auto q = kd.q;
    for (int i = 0; i < nval; ++i) {
        const double* r = record_at(rec, kd, i);
        double Zo[K::cap_q];
        z_row(r, kd, Zo);
        eo[i] = residual(r, kd, Zo, x, oldalpha);
        // Zot svInv, the first factor of both Zot svInv Zo and Zot svInv eo.
        double T1[K::cap_q];
        for (int a = 0; a < q; ++a) T1[a] = 0.0 + Zo[a] * pat.svInv;
        for (int a = 0; a < q; ++a) {
            double* row = ZVZ + (kd.block + a) * qRC + kd.block;
            for (int b = 0; b < q; ++b) row[b] = row[b] + (0.0 + T1[a] * Zo[b]);
        }
        for (int a = 0; a < q; ++a) ZVe[kd.block + a] = ZVe[kd.block + a] + (0.0 + T1[a] * eo[i]);
    }
}

// ro, ehat, Ve and Eee of a kind's records.
template <class K, class Q>
void record_moments(const K kd, Q qRC, const double* rec, int n, int nval, const double* eo,
                    const Level1Pattern& pat, const double* uhat, const double* Vb,
                    bool vb_finite, RecordOut out) {
    const auto q = kd.q;
    for (int i = 0; i < nval; ++i) {
        double Zo[K::cap_q];
        z_row(record_at(rec, kd, i), kd, Zo);
        double s = 0.0;
        for (int a = 0; a < q; ++a) s = s + Zo[a] * uhat[kd.block + a];
        double ro = -1.0 * s;
        ro = ro + eo[i];
        out.ro[i] = ro;
        out.ehat[i] = 0.0 + pat.VcolSv * ro;
    }
    for (int i = nval; i < n; ++i) out.ehat[i] = 0.0;
    // Ve = V - V N V + c' Vb c, c zero outside the kind's block.
    double c[Dims::cap_qRC];
    for (int j = 0; j < qRC; ++j) c[j] = 0.0;
    for (int i = 0; i < nval; ++i) {
        double Zo[K::cap_q];
        z_row(record_at(rec, kd, i), kd, Zo);
        for (int a = 0; a < q; ++a) c[kd.block + a] = 0.0 + (0.0 + Zo[a] * pat.N) * pat.V;
        double T2[Dims::cap_qRC];
        for (int j = 0; j < qRC; ++j) {
            double t = 0.0;
            if (vb_finite) {
                // The terms with c[k] = 0 are exact zeros.
                for (int k = kd.block; k < kd.block + q; ++k) t = t + c[k] * Vb[k * qRC + j];
            } else {
                for (int k = 0; k < qRC; ++k) t = t + c[k] * Vb[k * qRC + j];
            }
            T2[j] = t;
        }
        double sq = 0.0;
        for (int j = 0; j < qRC; ++j) sq = sq + T2[j] * c[j];
        double Ve = pat.Ve;
        Ve = Ve + sq;
        out.Eee[i] = (0.0 + out.ehat[i] * out.ehat[i]) + Ve;
    }
    for (int i = nval; i < n; ++i) out.Eee[i] = (0.0 + out.ehat[i] * out.ehat[i]) + pat.V;
}

inline double add_record_loglik(int nval, const double* eo, const Level1Pattern& pat,
                         const RecordOut& out, double B) {
    for (int i = 0; i < nval; ++i) {
        double q = 0.0 + (0.0 + eo[i] * pat.svInv) * out.ro[i];
        B = (pat.logdet + q) + B;
    }
    return B;
}

template <class K>
void add_fixed_scores(const K kd, const double* rec, int n, const Level1Pattern& pat,
                      const RecordOut& out, double* Sj_block) {
    for (int i = 0; i < n; ++i) {
        const double* d = record_d(record_at(rec, kd, i), kd);
        for (int a = 0; a < kd.p; ++a) {
            double T = 0.0 + d[a] * pat.W;
            Sj_block[a] = Sj_block[a] + (0.0 + T * out.ehat[i]);
        }
    }
}

// 0.5 (W (sum of Eee) W - n W), as score_sgRR / score_sgCC form it.
inline double variance_score(const RecordOut& out, int n, double W) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s = s + out.Eee[i];
    double g = 0.0 + (0.0 + W * s) * W;
    double t = static_cast<double>(n) * W;
    g = g - t;
    double pos = 0.0 + g;
    return 0.5 * pos;
}

// The steps, for the sizes of D (Dims, or the FixedQDims of a shape read at
// run time).
template <class D>
UnitStatus steps(const D& dm, const UnitData& u, const double* recR, const double* recC,
                 const PassConstants& pc, UnitOut& out, RecordOut outR, RecordOut outC,
                 double* failedDel) {
    constexpr int cap = D::cap_qRC * D::cap_qRC;
    const auto qRC = dm.qRC;
    const auto d2 = dm.d2;
    const auto k2 = dm.k2;
    const auto nalpha = dm.nalpha;
    const auto nv2 = dm.nv2;
    const auto npar = dm.npar;
    const Int<1> one{};
    const Level2Pattern& L2 = u.nval == 1 ? pc.observed : pc.missing;
    out.status = UnitStatus::ok;
    if (!L2.ok) return out.status = UnitStatus::Om11_failed;
    const double* alpha = pc.oldalpha;

    double xR[D::KindR::cap_k], xC[D::KindC::cap_k];
    column_values(dm.R.cols, dm.R.k, u.X2.data(), xR);
    column_values(dm.C.cols, dm.C.k, u.X2.data(), xC);

    // Level-2 residual and the mean of u given the level-2 outcome.
    double r2o = 0.0;
    double mu[D::cap_d2];
    if (u.nval == 1) {
        double s = 0.0;
        for (int j = 0; j < dm.kY; ++j)
            s = s + u.X2[dm.xbetaY_cols[j].src] * alpha[dm.alpX2_row + j];
        r2o = -1.0 * s;
        r2o = r2o + u.Y2;
        double t = 0.0 + (0.0 + pc.St2 * pc.svInv2) * r2o;
        for (int i = 0; i < qRC; ++i) mu[i] = 0.0 + pc.v212[i] * t;
        mu[qRC] = 0.0 + pc.v222 * t;
    } else {
        for (int i = 0; i < d2; ++i) mu[i] = 0.0;
    }

    // Residuals of the observed records, ZVZ and ZVe.
    double ZVZ[cap], ZVe[D::cap_qRC];
    for (int i = 0; i < qRC * qRC; ++i) ZVZ[i] = 0.0;
    for (int i = 0; i < qRC; ++i) ZVe[i] = 0.0;
    // eo of the observed records, kind R then kind C, in a buffer of the
    // thread that grows to the largest unit.
    thread_local std::vector<double> eo_buf;
    if (eo_buf.size() < static_cast<size_t>(u.n1Rval + u.n1Cval))
        eo_buf.resize(static_cast<size_t>(u.n1Rval + u.n1Cval));
    double* eo_R = eo_buf.data();
    double* eo_C = eo_R + u.n1Rval;
    residuals_and_ZV(dm.R, qRC, recR, u.n1Rval, xR, alpha, pc.R, eo_R, ZVZ, ZVe);
    residuals_and_ZV(dm.C, qRC, recC, u.n1Cval, xC, alpha, pc.C, eo_C, ZVZ, ZVe);

    // Del = ZVZ + Om11I and its inverse Vb.
    double Del[cap], L[cap], Vb[cap];
    for (int i = 0; i < qRC * qRC; ++i) Del[i] = ZVZ[i] + L2.Om11I[i];
    if (fixed::chol(Del, L, qRC) >= 0) {
        if (failedDel != nullptr)
            for (int i = 0; i < qRC * qRC; ++i) failedDel[i] = Del[i];
        return out.status = UnitStatus::Del_failed;
    }
    fixed::chol_inverse<cap>(L, Vb, qRC);
    const double detDel = fixed::chol_det(L, qRC);

    // Vu: Gb, Vu12, Vu22 and the block matrix.
    // Cleared where it is used, so that the compiler sees it written before
    // it is read whatever the sizes (sub_mult3 then overwrites all of it).
    double Gb[cap];
    for (int i = 0; i < qRC * qRC; ++i) Gb[i] = 0.0;
    fixed::sub_mult3<cap>(Gb, L2.Om11I, L2.Om11I, Vb, L2.Om11I, qRC, qRC, qRC);
    double Vu12[D::cap_qRC];
    fixed::mult3<cap>(Vb, L2.Om11I, L2.Om12, Vu12, qRC, qRC, qRC, one);
    double Vu22;
    fixed::sub_mult3<D::cap_qRC>(&Vu22, &L2.Om22, L2.Om21, Gb, L2.Om12, one, one, qRC);

    // uhat = (bhat; e2hat).
    double* uhat = out.uhat;
    double t[D::cap_qRC];
    fixed::mult(L2.Om11I, mu, t, qRC, qRC, one);
    for (int i = 0; i < qRC; ++i) t[i] = t[i] + ZVe[i];
    fixed::mult(Vb, t, uhat, qRC, qRC, one);
    for (int i = 0; i < qRC; ++i) t[i] = uhat[i] - mu[i];
    fixed::mult(L2.Om21Om11I, t, uhat + qRC, one, qRC, one);
    uhat[qRC] = uhat[qRC] + mu[qRC];

    // Euu = uhat uhat' + Vu.
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) {
            double vu;
            if (i < qRC && k < qRC) vu = Vb[i * qRC + k];
            else if (i < qRC) vu = Vu12[i];
            else if (k < qRC) vu = Vu12[k];
            else vu = Vu22;
            out.Euu[i * d2 + k] = (0.0 + uhat[k] * uhat[i]) + vu;
            if (out.Vu != nullptr) out.Vu[i * d2 + k] = vu;
        }

    // The records' moments.
    const bool vb_finite = fixed::all_finite(Vb, qRC * qRC);
    record_moments(dm.R, qRC, recR, u.n1R, u.n1Rval, eo_R, pc.R, uhat, Vb, vb_finite, outR);
    record_moments(dm.C, qRC, recC, u.n1C, u.n1Cval, eo_C, pc.C, uhat, Vb, vb_finite, outC);

    // The log-likelihood contribution.
    {
        const int N = u.nval + u.n1Rval + u.n1Cval;
        double B = N * pc.log2pi + L2.logdetOm11;
        B = std::log(detDel) + B;
        if (u.nval == 1) {
            double q = 0.0 + (0.0 + r2o * pc.svInv2) * r2o;
            B = (pc.logdet2 + q) + B;
        }
        double d[D::cap_qRC];
        for (int i = 0; i < qRC; ++i) d[i] = mu[i] - uhat[i];
        double q;
        fixed::mult3<D::cap_qRC>(mu, L2.Om11I, d, &q, one, qRC, qRC, one);
        B = q + B;
        B = add_record_loglik(u.n1Rval, eo_R, pc.R, outR, B);
        B = add_record_loglik(u.n1Cval, eo_C, pc.C, outC, B);
        out.loglik = -0.5 * B;
    }

    // The score vector.
    double* Sj = out.Sj;
    for (int i = 0; i < npar; ++i) Sj[i] = 0.0;
    add_fixed_scores(dm.R, recR, u.n1R, pc.R, outR, Sj + dm.alpR_row);
    add_fixed_scores(dm.C, recC, u.n1C, pc.C, outC, Sj + dm.alpC_row);
    {
        double x[D::cap_k2];
        column_values(dm.xbeta2_cols, k2, u.X2.data(), x);
        bool finite = true;
        for (int i = 0; i < k2; ++i) {
            double row[D::cap_d2];
            xbeta2t_v2I_row_of(dm, x, pc, i, row);
            finite = finite && fixed::all_finite(row, d2);
            double s = 0.0;
            for (int c = 0; c < d2; ++c) s = s + row[c] * uhat[c];
            Sj[dm.alp2_row + i] = s;
        }
        out.xv_finite = finite;
    }
    {
        double T[D::cap_d2 * D::cap_d2], gv2[D::cap_d2 * D::cap_d2];
        fixed::mult(pc.v2I, out.Euu, T, d2, d2, d2);
        fixed::mult(T, pc.v2I, gv2, d2, d2, d2);
        for (int i = 0; i < d2 * d2; ++i) gv2[i] = -1.0 * gv2[i];
        for (int i = 0; i < d2 * d2; ++i) gv2[i] = gv2[i] + pc.v2I[i];
        for (int i = 0; i < d2 * d2; ++i) gv2[i] = -1.0 * gv2[i];
        double* Sv = Sj + nalpha;
        for (int idx = 0; idx < d2 * d2; ++idx) {
            const int i = idx % d2, j = idx / d2;  // element idx of the stacked columns
            Sv[dm.v2idx[idx]] = Sv[dm.v2idx[idx]] + gv2[i * d2 + j];
        }
        for (int k = 0; k < nv2; ++k) Sv[k] = 0.5 * Sv[k];
    }
    Sj[nalpha + nv2] = variance_score(outR, u.n1R, pc.R.W);
    Sj[nalpha + nv2 + 1] = variance_score(outC, u.n1C, pc.C.W);
    return out.status;
}

}  // namespace unit_steps

}  // namespace mlfs
