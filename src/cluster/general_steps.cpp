/*
 * Computes one unit's log-likelihood, score and conditional moments without factoring the
 * covariance of its n observed values: only a qRC x qRC matrix is factored. The level-2 values
 * give a prior mean for u, record_information adds what the records say about b, and solving the
 * two together gives bhat and its variance Vb. record_moments then turns these into residual
 * moments and scores. The steps share one thread's Work, and record_moments reads the eo, wv, bhat
 * and Vb left there, so their order is fixed.
 */
#include "cluster/general_steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "matrix/cholesky.h"
#include "matrix/ops.h"

namespace mlfs {

namespace {

// Work arrays of a thread, grown to the largest unit.
struct Work {
    std::vector<double> ZVZ, Del, L, Vb, P, Gb, GbOm12, Vu12, Vu22, ZVe, t, mu, bhat, g, beta;
    // eo and wv have one array per kind, written by record_information and read again by
    // record_moments for the same unit. E, G and T serve the kinds' covariance scores in turn, and
    // G and T then serve the v2 score.
    std::vector<double> eo[2], wv[2], C, CV, E, G, T;
};

void zeros(std::vector<double>& v, size_t n) { v.assign(n, 0.0); }

// Element (i, j), i <= j, of an n x n symmetric matrix among its distinct
// elements, row by row along the upper triangle.
int distinct(int i, int j, int n) {
    // Swapping makes (i, j) and (j, i) share one position. For n = 3 the element (1, 2) is at 1*3
    // - 0 + 1 = 4, after the three of row 0 and (1, 1).
    if (i > j) std::swap(i, j);
    return i * n - i * (i - 1) / 2 + (j - i);
}

// The kind's view of a unit.
struct KindView {
    // t is 0 for R and 1 for C and selects the kind's arrays. B is where the kind's q coefficients
    // start within b, with zq of them (intercept, then nZ slopes) per outcome.
    int t, nY, nZ, zq, nD, q, B, fixed_row, xbeta_row, k, stride;
    const DesignColumn* cols;
    const double* recs;          // the unit's first record
    const unsigned char* masks;  // and its mask
    // Of the n records the first nval carry observed values; the rest get only their prior
    // moments.
    int n, nval;
};

// Copies the kind's dimensions into a plain struct, so that both kinds fit in one array and go
// through the same functions.
template <class K>
KindView view(const K kd, int t, const UnitStore& store, const UnitData& u) {
    KindView v{};
    v.t = t;
    v.nY = kd.nY;
    v.nZ = kd.nZ;
    v.zq = 1 + kd.nZ;
    v.nD = kd.nD;
    v.q = kd.q;
    v.B = kd.block;
    v.fixed_row = kd.fixed_row;
    v.xbeta_row = kd.xbeta_row;
    v.k = kd.k;
    v.stride = kd.stride;
    v.cols = kd.cols;
    v.n = t == 0 ? u.n1R : u.n1C;
    v.nval = t == 0 ? u.n1Rval : u.n1Cval;
    const int first = t == 0 ? u.firstR : u.firstC;
    const std::vector<double>& recs = t == 0 ? store.recR : store.recC;
    const std::vector<unsigned char>& masks = t == 0 ? store.maskR : store.maskC;
    v.recs = v.n > 0 ? recs.data() + static_cast<size_t>(first) * v.stride : nullptr;
    v.masks = v.n > 0 ? masks.data() + first : nullptr;
    return v;
}

// The residuals eo (nY per record, at the observed positions first) of the
// kind's observed records, their A eo, and the records' terms of ZVZ and ZVe.
void record_information(const KindView& v, const GeneralConstants& gc, const double* X2,
                        int qRC, Work& w, int& N) {
    const double* alpha = gc.alpha.data();
    // The coefficients' means beta = Xbeta alpha, one designed entry per column.
    zeros(w.beta, static_cast<size_t>(v.q));
    // Entries are added, so several columns of alpha may feed the same coefficient.
    for (int j = 0; j < v.k; ++j)
        w.beta[v.cols[j].row] = w.beta[v.cols[j].row] + X2[v.cols[j].src] * alpha[v.xbeta_row + j];
    std::vector<double>& eo = w.eo[v.t];
    std::vector<double>& wv = w.wv[v.t];
    zeros(eo, static_cast<size_t>(v.nval) * v.nY);
    zeros(wv, static_cast<size_t>(v.nval) * v.nY);
    // Holds the intercept and the covariates of one record, so 1 + nZ must not exceed 16.
    double zz[16];
    for (int r = 0; r < v.nval; ++r) {
        const double* y = v.recs + static_cast<size_t>(r) * v.stride;
        const double* z = y + v.nY;
        const double* d = z + v.nZ;
        // The constants depend on the record only through its mask, so records with the same
        // observed outcomes share them. o.at[a] is the outcome of the a-th observed value.
        const GeneralLevel1& P = gc.L1[v.t][v.masks[r]];
        const int nv = P.o.n;
        // N ends as the unit's count of observed values, which multiplies log 2 pi in the
        // log-likelihood.
        N += nv;
        zz[0] = 1.0;
        for (int i = 0; i < v.nZ; ++i) zz[1 + i] = z[i];
        double* e = eo.data() + static_cast<size_t>(r) * v.nY;
        for (int a = 0; a < nv; ++a) {
            const int k = P.o.at[a];
            double f = 0.0;
            for (int b = 0; b < v.nD; ++b) f = f + d[b] * alpha[v.fixed_row + k * v.nD + b];
            double m = 0.0;
            for (int i = 0; i < v.zq; ++i) m = m + zz[i] * w.beta[k * v.zq + i];
            // Residuals are packed by observed position, not by outcome: with outcomes 0 and 2
            // observed, outcome 2 goes to e[1]. They still contain the random deviation b, since
            // only the means of the coefficients are taken off.
            e[a] = (y[k] - f) - m;
        }
        double* we = wv.data() + static_cast<size_t>(r) * v.nY;
        for (int a = 0; a < nv; ++a) {
            double s = 0.0;
            for (int b = 0; b < nv; ++b) s = s + P.A[a * nv + b] * e[b];
            we[a] = s;
        }
        // Adds Zo' A Zo to ZVZ, where outcome k loads only on the zq coefficients from B + k * zq.
        // With zq = 2, outcome 1 uses B + 2 and B + 3. Writing stays within the kind's own block,
        // so the records add nothing between the R and C coefficients.
        for (int a = 0; a < nv; ++a) {
            const int ca = v.B + P.o.at[a] * v.zq;
            for (int b = 0; b < nv; ++b) {
                const int cb = v.B + P.o.at[b] * v.zq;
                const double Aab = P.A[a * nv + b];
                for (int i = 0; i < v.zq; ++i) {
                    double* row = w.ZVZ.data() + static_cast<size_t>(ca + i) * qRC + cb;
                    const double Ai = Aab * zz[i];
                    for (int j = 0; j < v.zq; ++j) row[j] = row[j] + Ai * zz[j];
                }
            }
            for (int i = 0; i < v.zq; ++i) w.ZVe[ca + i] = w.ZVe[ca + i] + zz[i] * we[a];
        }
    }
}

// The records' moments given bhat and Vb, their terms of the
// log-likelihood (added to Bsum), of the fixed scores and of the kind's
// covariance score.
void record_moments(const KindView& v, const GeneralConstants& gc, int qRC, Work& w,
                    GeneralRecordOut out, double& Bsum, double* Sfixed, double* Ssig) {
    const int nY = v.nY, nn = nY * nY;
    const std::vector<double>& Sig = gc.Sig[v.t];
    const std::vector<double>& SigI = gc.SigI[v.t];
    zeros(w.E, static_cast<size_t>(nn));
    w.C.resize(static_cast<size_t>(nY) * v.q);
    zeros(w.CV, static_cast<size_t>(nY) * v.q);
    double zz[16], ro[8], s[8];
    for (int r = 0; r < v.n; ++r) {
        double* ehat = out.ehat + static_cast<size_t>(r) * nY;
        double* Eee = out.Eee + static_cast<size_t>(r) * nn;
        double* rout = out.ro + static_cast<size_t>(r) * nY;
        // Without observed values a record keeps its prior moments, mean 0 and covariance Sig. It
        // skips the sum E, which is why the score below counts nval records and not n.
        if (r >= v.nval) {
            for (int k = 0; k < nY; ++k) ehat[k] = rout[k] = 0.0;
            for (int k = 0; k < nn; ++k) Eee[k] = Sig[k];
            continue;
        }
        const double* y = v.recs + static_cast<size_t>(r) * v.stride;
        const double* z = y + nY;
        const double* d = z + v.nZ;
        const GeneralLevel1& P = gc.L1[v.t][v.masks[r]];
        const int nv = P.o.n;
        zz[0] = 1.0;
        for (int i = 0; i < v.nZ; ++i) zz[1 + i] = z[i];
        const double* e = w.eo[v.t].data() + static_cast<size_t>(r) * nY;
        const double* we = w.wv[v.t].data() + static_cast<size_t>(r) * nY;
        for (int a = 0; a < nv; ++a) {
            const double* b = w.bhat.data() + v.B + P.o.at[a] * v.zq;
            double m = 0.0;
            for (int i = 0; i < v.zq; ++i) m = m + zz[i] * b[i];
            // Takes the estimated deviation off as well, leaving the residual given bhat.
            ro[a] = e[a] - m;
        }
        double q = 0.0;
        // The product pairs the residual before bhat with the one after it; ro' A ro would be
        // wrong. With e = 2, A = z = 1, prior mean 0 and prior precision 1, Del = 2 and bhat = 1,
        // so q = 2 * (2 - 1) = 2, which equals e^2 over the marginal variance 2. The prior's share
        // of the form is added in general_unit_steps.
        for (int a = 0; a < nv; ++a) q = q + we[a] * ro[a];
        Bsum = (P.logdet + q) + Bsum;
        for (int k = 0; k < nY; ++k) {
            double t = 0.0;
            for (int a = 0; a < nv; ++a) t = t + P.K[k * nv + a] * ro[a];
            ehat[k] = t;
            rout[k] = 0.0;
        }
        // Back from observed positions to outcomes; an outcome not observed keeps the 0 set above.
        for (int a = 0; a < nv; ++a) rout[P.o.at[a]] = ro[a];
        // C = K Zo (nY x q of the kind's block), CV = C Vb_kk, Vee = Ve0 + CV C'.
        std::fill(w.C.begin(), w.C.end(), 0.0);
        for (int k = 0; k < nY; ++k)
            for (int a = 0; a < nv; ++a)
                for (int i = 0; i < v.zq; ++i)
                    w.C[static_cast<size_t>(k) * v.q + P.o.at[a] * v.zq + i] = P.K[k * nv + a] * zz[i];
        for (int k = 0; k < nY; ++k)
            for (int c = 0; c < v.q; ++c) {
                double t = 0.0;
                for (int c2 = 0; c2 < v.q; ++c2)
                    t = t + w.C[static_cast<size_t>(k) * v.q + c2] *
                                w.Vb[static_cast<size_t>(v.B + c2) * qRC + v.B + c];
                w.CV[static_cast<size_t>(k) * v.q + c] = t;
            }
        for (int k = 0; k < nY; ++k)
            for (int l = k; l < nY; ++l) {
                double t = 0.0;
                for (int c = 0; c < v.q; ++c)
                    t = t + w.CV[static_cast<size_t>(k) * v.q + c] * w.C[static_cast<size_t>(l) * v.q + c];
                // Ve0 is the part of the variance left when b is known; the added term carries
                // over the uncertainty of b through Vb. Only l >= k is computed and then mirrored.
                const double Vee = P.Ve0[k * nY + l] + t;
                Eee[k * nY + l] = Eee[l * nY + k] = (0.0 + ehat[k] * ehat[l]) + Vee;
            }
        for (int k = 0; k < nn; ++k) w.E[k] = w.E[k] + Eee[k];
        // The fixed scores D' SigI ehat.
        for (int k = 0; k < nY; ++k) {
            // The score uses the expected residuals of all nY outcomes with the full SigI, not
            // just the observed ones.
            double t = 0.0;
            for (int l = 0; l < nY; ++l) t = t + SigI[k * nY + l] * ehat[l];
            s[k] = t;
        }
        for (int k = 0; k < nY; ++k)
            for (int b = 0; b < v.nD; ++b)
                Sfixed[k * v.nD + b] = Sfixed[k * v.nD + b] + d[b] * s[k];
    }
    // 0.5 (SigI E SigI - n SigI) by distinct elements.
    if (v.nY == 0) return;
    zeros(w.G, static_cast<size_t>(nn));
    zeros(w.T, static_cast<size_t>(nn));
    mat_mult(SigI.data(), w.E.data(), w.T.data(), nY, nY, nY);
    mat_mult(w.T.data(), SigI.data(), w.G.data(), nY, nY, nY);
    const double n = static_cast<double>(v.nval);
    for (int i = 0; i < nn; ++i) w.G[i] = w.G[i] - n * SigI[i];
    // Both (i, j) and (j, i) add to one slot, so after halving an off-diagonal element counts once
    // and a diagonal one half. For G = [4 1; 1 6] the sums 4, 2, 6 become 2, 1, 3. The halving
    // covers the whole slot, so Ssig must be zero on entry.
    for (int j = 0; j < nY; ++j)
        for (int i = 0; i < nY; ++i) {
            const int at = distinct(i, j, nY);
            Ssig[at] = Ssig[at] + w.G[i * nY + j];
        }
    for (int k = 0; k < nY * (nY + 1) / 2; ++k) Ssig[k] = 0.5 * Ssig[k];
}

}  // namespace

// On a failed status only status and xv_finite have been set in out, plus failedDel (qRC x qRC) if
// given when Del fails; moments, scores and loglik are then not written and must not be read.
UnitStatus general_unit_steps(const Dims& dm, const UnitStore& store, size_t u,
                              const GeneralConstants& gc, UnitOut& out, GeneralRecordOut outR,
                              GeneralRecordOut outC, double* failedDel) {
    const UnitData& unit = store.units[u];
    const int qRC = dm.qRC, d2 = dm.d2, nY2 = dm.nY2, npar = dm.npar, nalpha = dm.nalpha;
    const size_t Q = static_cast<size_t>(qRC) * qRC;
    const unsigned m2 = store.mask2[u];
    const GeneralLevel2& L2 = gc.L2[m2];
    out.status = UnitStatus::ok;
    out.xv_finite = true;
    if (!L2.ok) return out.status = UnitStatus::Om11_failed;
    const double* alpha = gc.alpha.data();
    const double* X2 = unit.X2.data();
    // Each array is refilled before it is read, so nothing carries over from the previous unit.
    thread_local Work w;

    // The observed level-2 residuals r2o and the prior mean mu of u given them.
    const int nv2 = L2.o.n;
    // Sized for at most 8 level-2 outcomes.
    double r2o[8], t2[8];
    const double* y2 = store.Y2s.data() + u * static_cast<size_t>(nY2);
    for (int a = 0; a < nv2; ++a) {
        const int k = L2.o.at[a];
        double s = 0.0;
        for (int j = 0; j < dm.kY; ++j)
            if (dm.xbetaY_cols[j].row == k)
                s = s + X2[dm.xbetaY_cols[j].src] * alpha[dm.alpX2_row + j];
        r2o[a] = y2[k] - s;
    }
    for (int k = 0; k < nY2; ++k) {
        double s = 0.0;
        for (int a = 0; a < nv2; ++a) s = s + L2.T[k * nv2 + a] * r2o[a];
        t2[k] = s;
    }
    zeros(w.mu, static_cast<size_t>(d2));
    for (int i = 0; i < qRC; ++i) {
        double s = 0.0;
        for (int k = 0; k < nY2; ++k) s = s + gc.v212[i * nY2 + k] * t2[k];
        w.mu[i] = s;
    }
    for (int k = 0; k < nY2; ++k) {
        double s = 0.0;
        for (int l = 0; l < nY2; ++l) s = s + gc.v222[k * nY2 + l] * t2[l];
        w.mu[qRC + k] = s;
    }
    // At an observed outcome the deviation is known, so the residual itself replaces the product
    // computed above.
    for (int a = 0; a < nv2; ++a) w.mu[qRC + L2.o.at[a]] = r2o[a];

    // The records' information about b.
    zeros(w.ZVZ, Q);
    zeros(w.ZVe, static_cast<size_t>(qRC));
    int N = nv2;
    const KindView kv[2] = {view(dm.R, 0, store, unit), view(dm.C, 1, store, unit)};
    // Both kinds must be in before Del is formed, because bhat and Vb depend on all the records
    // together.
    for (const KindView& v : kv) record_information(v, gc, X2, qRC, w, N);

    // Del = ZVZ + Om11I, its inverse Vb.
    zeros(w.Del, Q);
    for (size_t i = 0; i < Q; ++i) w.Del[i] = w.ZVZ[i] + L2.Om11I[i];
    zeros(w.L, Q);
    zeros(w.Vb, Q);
    // A result of 0 or more means that Del is not positive definite; the caller can then get the
    // matrix that failed.
    if (chol(w.Del.data(), w.L.data(), qRC) >= 0) {
        if (failedDel != nullptr)
            for (size_t i = 0; i < Q; ++i) failedDel[i] = w.Del[i];
        return out.status = UnitStatus::Del_failed;
    }
    chol_inverse(w.L.data(), w.Vb.data(), qRC);
    double logdetDel = 0.0;
    for (int i = 0; i < qRC; ++i)
        logdetDel = logdetDel + std::log(w.L[i * qRC + i] * w.L[i * qRC + i]);

    // Vu: Gb = Om11I - Om11I Vb Om11I, Vu12 = Vb Om11I Om12, Vu22 = Om22 - Om21 Gb Om12.
    zeros(w.P, Q);
    zeros(w.Gb, Q);
    if (qRC > 0) mat_mult(L2.Om11I.data(), w.Vb.data(), w.P.data(), qRC, qRC, qRC);
    // Vu22 is the variance of e2 with b known plus what the uncertainty of b adds, Om21 Om11I Vb
    // Om11I Om12, gathered into one subtraction. With Om11 = 2, Om12 = Om22 = 1 and Vb = 1, Gb =
    // 0.5 - 0.25 = 0.25 and Vu22 = 0.75, the same as 1 - 0.5 + 0.25.
    for (int i = 0; i < qRC; ++i)
        for (int j = 0; j < qRC; ++j) {
            double s = 0.0;
            for (int k = 0; k < qRC; ++k) s = s + w.P[i * qRC + k] * L2.Om11I[k * qRC + j];
            w.Gb[i * qRC + j] = L2.Om11I[i * qRC + j] - s;
        }
    const size_t QY = static_cast<size_t>(qRC) * nY2;
    zeros(w.Vu12, QY);
    zeros(w.GbOm12, QY);
    zeros(w.Vu22, static_cast<size_t>(nY2) * nY2);
    for (int i = 0; i < qRC; ++i)
        for (int k = 0; k < nY2; ++k) {
            double s = 0.0, g = 0.0;
            for (int j = 0; j < qRC; ++j) {
                s = s + w.Vb[i * qRC + j] * L2.H[j * nY2 + k];
                g = g + w.Gb[i * qRC + j] * L2.Om12[j * nY2 + k];
            }
            w.Vu12[i * nY2 + k] = s;
            w.GbOm12[i * nY2 + k] = g;
        }
    for (int k = 0; k < nY2; ++k)
        for (int l = 0; l < nY2; ++l) {
            double s = 0.0;
            for (int i = 0; i < qRC; ++i) s = s + L2.Om12[i * nY2 + k] * w.GbOm12[i * nY2 + l];
            w.Vu22[k * nY2 + l] = L2.Om22[k * nY2 + l] - s;
        }

    // uhat = (bhat; e2hat): bhat = Vb (Om11I mub + ZVe), e2hat = Om21 Om11I (bhat - mub) + mu2.
    zeros(w.t, static_cast<size_t>(qRC));
    zeros(w.bhat, static_cast<size_t>(qRC));
    for (int i = 0; i < qRC; ++i) {
        double s = 0.0;
        for (int j = 0; j < qRC; ++j) s = s + L2.Om11I[i * qRC + j] * w.mu[j];
        // Prior mean weighted by prior precision, plus the records' weighted residuals;
        // multiplying by Vb gives the combined estimate.
        w.t[i] = s + w.ZVe[i];
    }
    for (int i = 0; i < qRC; ++i) {
        double s = 0.0;
        for (int j = 0; j < qRC; ++j) s = s + w.Vb[i * qRC + j] * w.t[j];
        w.bhat[i] = s;
    }
    double* uhat = out.uhat;
    for (int i = 0; i < qRC; ++i) uhat[i] = w.bhat[i];
    for (int k = 0; k < nY2; ++k) {
        double s = 0.0;
        // The records move e2 only through b: its prior mean shifts by the regression on how far
        // bhat lies from its own prior mean.
        for (int j = 0; j < qRC; ++j) s = s + L2.Om21Om11I[k * qRC + j] * (w.bhat[j] - w.mu[j]);
        uhat[qRC + k] = s + w.mu[qRC + k];
    }
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) {
            // Picks the element from its block; the lower left block is Vu12 read with the indices
            // exchanged.
            double vu;
            if (i < qRC && k < qRC) vu = w.Vb[i * qRC + k];
            else if (i < qRC) vu = w.Vu12[i * nY2 + (k - qRC)];
            else if (k < qRC) vu = w.Vu12[k * nY2 + (i - qRC)];
            else vu = w.Vu22[(i - qRC) * nY2 + (k - qRC)];
            out.Euu[i * d2 + k] = (0.0 + uhat[k] * uhat[i]) + vu;
            if (out.Vu != nullptr) out.Vu[i * d2 + k] = vu;
        }

    // The log-likelihood, the records' moments and the scores.
    double* Sj = out.Sj;
    // Cleared first because the parts below add to it, and the covariance parts halve what they
    // find.
    for (int i = 0; i < npar; ++i) Sj[i] = 0.0;
    // B collects -2 times the log-likelihood. The log-determinant of the observed covariance is
    // the sum of those of Om11, Del, the records' and the observed level-2 values'. With one
    // record and Om11 = Sig = z = 1, Del = 2 and the product 1 * 1 * 2 is the marginal variance 2.
    double B = N * gc.log2pi + L2.logdetOm11;
    B = logdetDel + B;
    if (nv2 > 0) {
        double q = 0.0;
        for (int a = 0; a < nv2; ++a) {
            double s = 0.0;
            for (int b = 0; b < nv2; ++b) s = s + L2.svInv[a * nv2 + b] * r2o[b];
            q = q + r2o[a] * s;
        }
        B = (L2.logdet_oo + q) + B;
    }
    {
        // The prior's share of the quadratic form, mub' Om11I (mub - bhat), which completes the
        // records' terms that record_moments adds.
        double q = 0.0;
        for (int i = 0; i < qRC; ++i) {
            double s = 0.0;
            for (int j = 0; j < qRC; ++j) s = s + L2.Om11I[i * qRC + j] * (w.mu[j] - w.bhat[j]);
            q = q + w.mu[i] * s;
        }
        B = q + B;
    }
    const GeneralRecordOut outs[2] = {outR, outC};
    // The covariance scores follow alpha and the nv2 distinct elements of v2: first the nsR of R,
    // then those of C.
    const int sig_row[2] = {nalpha + dm.nv2, nalpha + dm.nv2 + dm.nsR};
    for (const KindView& v : kv)
        record_moments(v, gc, qRC, w, outs[v.t], B, Sj + v.fixed_row, Sj + sig_row[v.t]);
    // Must follow both record_moments calls, which add the records' terms to B.
    out.loglik = -0.5 * B;

    // The level-2 block of alpha: Xbeta2' v2I uhat, one designed entry per column.
    zeros(w.g, static_cast<size_t>(d2));
    for (int r = 0; r < d2; ++r) {
        double s = 0.0;
        for (int c = 0; c < d2; ++c) s = s + gc.v2I[r * d2 + c] * uhat[c];
        w.g[r] = s;
    }
    // Assigned, not added, as each of these columns has a single nonzero entry.
    for (int j = 0; j < dm.k2; ++j)
        Sj[dm.alp2_row + j] = X2[dm.xbeta2_cols[j].src] * w.g[dm.xbeta2_cols[j].row];
    // v2: 0.5 (v2I Euu v2I - v2I) by distinct elements.
    {
        const size_t DD = static_cast<size_t>(d2) * d2;
        // T and G are free again here, since record_moments is done with them for both kinds.
        std::vector<double>& T = w.T;
        std::vector<double>& G = w.G;
        zeros(T, DD);
        zeros(G, DD);
        mat_mult(gc.v2I.data(), out.Euu, T.data(), d2, d2, d2);
        mat_mult(T.data(), gc.v2I.data(), G.data(), d2, d2, d2);
        double* Sv = Sj + nalpha;
        for (int j = 0; j < d2; ++j)
            for (int i = 0; i < d2; ++i) {
                // v2idx sends both orders of a pair to one slot, so the halving below works as for
                // the kinds' covariances.
                const int at = dm.v2idx[j * d2 + i];
                Sv[at] = Sv[at] + (G[i * d2 + j] - gc.v2I[i * d2 + j]);
            }
        for (int k = 0; k < dm.nv2; ++k) Sv[k] = 0.5 * Sv[k];
    }
    return out.status;
}

}  // namespace mlfs
