#include "cluster/unit_hessian.h"

#include <cstddef>
#include <vector>

#include "matrix/fault.h"
#include "matrix/quiet_cholesky.h"

namespace mlfs {

namespace {

// The unit's observed values are described by nb "base" columns: the d
// covariates of kind R, those of kind C, the loadings on the d2 elements of
// u, and the residual r from the mean. Every quantity of the score and the
// Hessian is a product G' P H or G' P E_K P H of two base columns (P the
// inverse of the unit's covariance, E_K the indicator of the kind-K rows).
// A kind's d covariates start at its first row of alpha's fixed block.
struct Base {
    int nb, bA, bR;
    explicit Base(const Dims& dm)
        : nb(dm.nDR + dm.nDC + dm.d2 + 1), bA(dm.nDR + dm.nDC), bR(dm.nDR + dm.nDC + dm.d2) {}
};
constexpr int cap_nb = 2 * Dims::cap_nD + Dims::cap_d2 + 1;

// The work matrices of order nb, kept by each thread from unit to unit: with
// the sizes of a shape read at run time they would take more than a
// megabyte of the stack.
struct Work {
    std::vector<double> W, M0, MK, U, FM;
    explicit Work(int nb, int nalpha)
        : W(2 * static_cast<size_t>(nb) * static_cast<size_t>(nb)),
          M0(static_cast<size_t>(nb) * static_cast<size_t>(nb)),
          MK(2 * static_cast<size_t>(nb) * static_cast<size_t>(nb)),
          U(static_cast<size_t>(nb) * static_cast<size_t>(nb)),
          FM(static_cast<size_t>(nalpha) * static_cast<size_t>(nb)) {}
};

Work& work_for(int nb, int nalpha) {
    thread_local Work work(0, 0);
    if (work.M0.size() != static_cast<size_t>(nb) * static_cast<size_t>(nb) ||
        work.FM.size() != static_cast<size_t>(nalpha) * static_cast<size_t>(nb))
        work = Work(nb, nalpha);
    return work;
}

// W (nb x nb) = sum over the kind's observed records of g g', g the record's
// base row: its d covariates, its z row at the kind's elements of u, its
// residual. Only the columns a record can touch are summed.
template <class K>
void sum_records(const K kd, const Base& base, const ObservedRecord* rec, int n,
                 const double* Xbeta, const double* alpha, double* W) {
    const int nb = base.nb;
    const auto q = kd.q;
    const auto nD = kd.nD;
    const auto k = kd.k;
    const int nf = nD + q + 1;
    for (int i = 0; i < nb * nb; ++i) W[i] = 0.0;
    double bm[K::cap_q];  // mean of the kind's coefficients
    for (int c = 0; c < q; ++c) {
        double s = 0.0;
        for (int j = 0; j < k; ++j) s = s + Xbeta[c * k + j] * alpha[kd.xbeta_row + j];
        bm[c] = s;
    }
    int idx[K::cap_p + K::cap_q + 1];
    for (int i = 0; i < nD; ++i) idx[i] = kd.fixed_row + i;
    for (int c = 0; c < q; ++c) idx[nD + c] = base.bA + kd.block + c;
    idx[nf - 1] = base.bR;
    for (int r = 0; r < n; ++r) {
        double f[K::cap_p + K::cap_q + 1];
        double fixed = 0.0, coef = 0.0;
        for (int i = 0; i < nD; ++i) {
            f[i] = rec[r].D[i];
            fixed = fixed + rec[r].D[i] * alpha[kd.fixed_row + i];
        }
        for (int c = 0; c < q; ++c) {
            f[nD + c] = rec[r].Z[c];
            coef = coef + rec[r].Z[c] * bm[c];
        }
        f[nf - 1] = (rec[r].y - fixed) - coef;
        for (int a = 0; a < nf; ++a)
            for (int b = 0; b < nf; ++b) W[idx[a] * nb + idx[b]] += f[a] * f[b];
    }
}

// out (nalpha) = F-part of a base vector x (nb - 1 entries at stride): the
// d entries as they are, the loadings on u through the level-2 designs.
void to_alpha(const Dims& dm, const Base& base, const double* x, int stride, const UnitView& u,
              double* out) {
    const auto qR = dm.qR;
    const auto qC = dm.qC;
    const auto kR = dm.kR;
    const auto kC = dm.kC;
    const int bA = base.bA;
    for (int i = 0; i < dm.nDR; ++i) out[dm.alpR_row + i] = x[(dm.R.fixed_row + i) * stride];
    for (int i = 0; i < dm.nDC; ++i) out[dm.alpC_row + i] = x[(dm.C.fixed_row + i) * stride];
    for (int j = 0; j < kR; ++j) {
        double s = 0.0;
        for (int c = 0; c < qR; ++c) s = s + u.XbetaR[c * kR + j] * x[(bA + c) * stride];
        out[dm.alpXR_row + j] = s;
    }
    for (int j = 0; j < kC; ++j) {
        double s = 0.0;
        for (int c = 0; c < qC; ++c) s = s + u.XbetaC[c * kC + j] * x[(bA + qR + c) * stride];
        out[dm.alpXC_row + j] = s;
    }
    for (int j = 0; j < dm.kY; ++j)
        out[dm.alpX2_row + j] = u.X2[dm.xbetaY_cols[j].src] * x[(bA + dm.d2 - 1) * stride];
}

// The distinct elements of v2 in index-map order, as (row, column) pairs.
struct V2Pairs {
    int a[Dims::cap_nv2], b[Dims::cap_nv2];
    explicit V2Pairs(int d2) {
        int n = 0;
        for (int i = 0; i < d2; ++i)
            for (int j = i; j < d2; ++j) {
                a[n] = i;
                b[n] = j;
                ++n;
            }
    }
    // The positions that element p of v2 moves: (a, b) and, off the
    // diagonal, (b, a).
    int positions(int p, int* x, int* y) const {
        x[0] = a[p];
        y[0] = b[p];
        if (x[0] == y[0]) return 1;
        x[1] = y[0];
        y[1] = x[0];
        return 2;
    }
};

}  // namespace

void prepare_information_point(const Dims& dm, const double* alpha, const double* v2, double sgRR,
                               double sgCC, InformationPoint& pt) {
    const auto nalpha = dm.nalpha;
    const auto d2 = dm.d2;
    const auto qRC = dm.qRC;
    for (int k = 0; k < nalpha; ++k) pt.alpha[k] = alpha[k];
    for (int i = 0; i < d2 * d2; ++i) pt.v2[i] = v2[i];
    if (!(sgRR > 0.0) || !(sgCC > 0.0)) fail(FaultKind::numeric, "a level-1 variance is not positive");
    pt.sg[0] = sgRR;
    pt.sg[1] = sgCC;
    pt.sgI[0] = 1.0 / sgRR;
    pt.sgI[1] = 1.0 / sgCC;
    double v2I[Dims::cap_d2 * Dims::cap_d2];
    if (quiet_pd_inverse(v2, v2I, d2) >= 0) fail(FaultKind::numeric, "v2 is not positive definite");
    const double v222 = v2[d2 * d2 - 1];
    pt.v222I = 1.0 / v222;
    for (int a = 0; a < qRC; ++a) pt.c[a] = v2[a * d2 + qRC] * pt.v222I;
    double v211[Dims::cap_qRC * Dims::cap_qRC], Om11[Dims::cap_qRC * Dims::cap_qRC];
    for (int a = 0; a < qRC; ++a)
        for (int b = 0; b < qRC; ++b) {
            v211[a * qRC + b] = v2[a * d2 + b];
            Om11[a * qRC + b] = v2[a * d2 + b] - pt.c[a] * v2[qRC * d2 + b];
        }
    if (quiet_pd_inverse(v211, pt.Om11I[0], qRC) >= 0 ||
        quiet_pd_inverse(Om11, pt.Om11I[1], qRC) >= 0)
        fail(FaultKind::numeric, "the coefficient block of v2 is not positive definite");
}

bool unit_score_hessian(const Dims& dm, const UnitView& u, const InformationPoint& pt, double* s,
                        double* H) {
    constexpr int cq = Dims::cap_qRC;
    const auto qRC = dm.qRC;
    const auto d2 = dm.d2;
    const auto nalpha = dm.nalpha;
    const auto nv2 = dm.nv2;
    const auto npar = dm.npar;
    const Base base(dm);
    const int nb = base.nb, bA = base.bA, bR = base.bR;
    const V2Pairs pairs(d2);
    const double* alpha = pt.alpha;
    const int obs = u.y2_observed ? 1 : 0;
    const int nK[2] = {u.nR, u.nC};

    // Sums over the records of each kind, and their parts on the loadings:
    // X = G' E_K Ab (nb x qRC), T = Ab' E_K Ab (qRC x qRC).
    Work& work = work_for(nb, nalpha);
    double* W[2] = {work.W.data(), work.W.data() + static_cast<size_t>(nb) * static_cast<size_t>(nb)};
    double X[2][cap_nb * cq], T[2][cq * cq];
    sum_records(dm.R, base, u.R, u.nR, u.XbetaR, alpha, W[0]);
    sum_records(dm.C, base, u.C, u.nC, u.XbetaC, alpha, W[1]);
    for (int K = 0; K < 2; ++K)
        for (int i = 0; i < nb; ++i)
            for (int a = 0; a < qRC; ++a) {
                X[K][i * qRC + a] = W[K][i * nb + bA + a];
                if (i >= bA && i < bA + qRC) T[K][(i - bA) * qRC + a] = W[K][i * nb + bA + a];
            }

    // An observed level-2 outcome: the level-1 rows are taken given it, so
    // every base column G becomes G - Ab c g2 on them, g2 the column's value
    // on the level-2 row (loading 1 on the last element of u, residual r2).
    double g2[cap_nb];
    for (int i = 0; i < nb; ++i) g2[i] = 0.0;
    if (obs) {
        double m = 0.0;
        for (int j = 0; j < dm.kY; ++j)
            m = m + u.X2[dm.xbetaY_cols[j].src] * alpha[dm.alpX2_row + j];
        g2[bA + d2 - 1] = 1.0;
        g2[bR] = u.Y2 - m;
        for (int K = 0; K < 2; ++K) {
            double xc[cap_nb], cT[cq], ctc = 0.0;
            for (int i = 0; i < nb; ++i) {
                double t = 0.0;
                for (int a = 0; a < qRC; ++a) t = t + X[K][i * qRC + a] * pt.c[a];
                xc[i] = t;
            }
            for (int a = 0; a < qRC; ++a) {
                double t = 0.0;
                for (int b = 0; b < qRC; ++b) t = t + pt.c[b] * T[K][b * qRC + a];
                cT[a] = t;
                ctc = ctc + t * pt.c[a];
            }
            for (int i = 0; i < nb; ++i)
                for (int j = i; j < nb; ++j) {
                    double t = ((W[K][i * nb + j] - xc[i] * g2[j]) - g2[i] * xc[j]) +
                               (ctc * g2[i]) * g2[j];
                    W[K][i * nb + j] = t;
                    W[K][j * nb + i] = t;
                }
            for (int i = 0; i < nb; ++i)
                for (int a = 0; a < qRC; ++a) X[K][i * qRC + a] = X[K][i * qRC + a] - g2[i] * cT[a];
        }
    }

    // Del = Om11I + sum_K T_K / sg_K and Vb its inverse.
    double Del[cq * cq], Vb[cq * cq];
    for (int i = 0; i < qRC * qRC; ++i)
        Del[i] = pt.Om11I[obs][i] + (T[0][i] * pt.sgI[0] + T[1][i] * pt.sgI[1]);
    if (quiet_pd_inverse(Del, Vb, qRC) >= 0) return false;

    // Y = Ab' E^-1 G (qRC x nb) and VbY = Vb Y.
    double Y[cq * cap_nb], VbY[cq * cap_nb];
    for (int a = 0; a < qRC; ++a)
        for (int j = 0; j < nb; ++j)
            Y[a * nb + j] = X[0][j * qRC + a] * pt.sgI[0] + X[1][j * qRC + a] * pt.sgI[1];
    for (int a = 0; a < qRC; ++a)
        for (int j = 0; j < nb; ++j) {
            double t = 0.0;
            for (int b = 0; b < qRC; ++b) t = t + Vb[a * qRC + b] * Y[b * nb + j];
            VbY[a * nb + j] = t;
        }

    // M0 = G' P G.
    double* M0 = work.M0.data();
    for (int i = 0; i < nb; ++i)
        for (int j = i; j < nb; ++j) {
            double t = 0.0;
            for (int a = 0; a < qRC; ++a) t = t + Y[a * nb + i] * VbY[a * nb + j];
            double m = (W[0][i * nb + j] * pt.sgI[0] + W[1][i * nb + j] * pt.sgI[1]) - t;
            if (obs) m = m + (g2[i] * g2[j]) * pt.v222I;
            M0[i * nb + j] = m;
            M0[j * nb + i] = m;
        }

    // MK = G' P E_K P G, zeta_K = Ab' E_K P r, and the traces of the kind blocks of P.
    double* MK[2] = {work.MK.data(), work.MK.data() + static_cast<size_t>(nb) * static_cast<size_t>(nb)};
    double zeta[2][cq], VT[2][cq * cq], trVT[2];
    for (int K = 0; K < 2; ++K) {
        const double w = pt.sgI[K];
        double* U = work.U.data();
        double TV[cq * cap_nb];
        for (int i = 0; i < nb; ++i)
            for (int j = 0; j < nb; ++j) {
                double t = 0.0;
                for (int a = 0; a < qRC; ++a) t = t + X[K][i * qRC + a] * VbY[a * nb + j];
                U[i * nb + j] = t;
            }
        for (int a = 0; a < qRC; ++a)
            for (int j = 0; j < nb; ++j) {
                double t = 0.0;
                for (int b = 0; b < qRC; ++b) t = t + T[K][a * qRC + b] * VbY[b * nb + j];
                TV[a * nb + j] = t;
            }
        for (int i = 0; i < nb; ++i)
            for (int j = i; j < nb; ++j) {
                double t = 0.0;
                for (int a = 0; a < qRC; ++a) t = t + VbY[a * nb + i] * TV[a * nb + j];
                double m = (((W[K][i * nb + j] - U[i * nb + j]) - U[j * nb + i]) + t) * (w * w);
                MK[K][i * nb + j] = m;
                MK[K][j * nb + i] = m;
            }
        for (int a = 0; a < qRC; ++a) zeta[K][a] = (X[K][bR * qRC + a] - TV[a * nb + bR]) * w;
        double tr = 0.0;
        for (int a = 0; a < qRC; ++a)
            for (int b = 0; b < qRC; ++b) {
                double t = 0.0;
                for (int e = 0; e < qRC; ++e) t = t + Vb[a * qRC + e] * T[K][e * qRC + b];
                VT[K][a * qRC + b] = t;
            }
        for (int a = 0; a < qRC; ++a) tr = tr + VT[K][a * qRC + a];
        trVT[K] = tr;
    }
    // Kind blocks of P: ||P_KL||^2, r' P E_K P E_L P r, and tr P_KK.
    double PP[2][2], rPPPr[2][2], trP[2];
    for (int K = 0; K < 2; ++K) {
        const double wK = pt.sgI[K];
        trP[K] = double(nK[K]) * wK - trVT[K] * (wK * wK);
        for (int L = K; L < 2; ++L) {
            const double wL = pt.sgI[L];
            double tt = 0.0, zz = 0.0;
            for (int a = 0; a < qRC; ++a)
                for (int b = 0; b < qRC; ++b) tt = tt + VT[L][a * qRC + b] * VT[K][b * qRC + a];
            for (int a = 0; a < qRC; ++a) {
                double t = 0.0;
                for (int b = 0; b < qRC; ++b) t = t + Vb[a * qRC + b] * zeta[L][b];
                zz = zz + zeta[K][a] * t;
            }
            double p = tt * ((wK * wK) * (wL * wL));
            double q = -(zz * (wK * wL));
            if (K == L) {
                p = p + (double(nK[K]) * (wK * wK) - 2.0 * trVT[K] * (wK * wK * wK));
                q = q + MK[K][bR * nb + bR] * wK;
            }
            PP[K][L] = p;
            rPPPr[K][L] = q;
        }
    }

    // Q = A' P A and w = A' P r.
    double Q[Dims::cap_d2 * Dims::cap_d2], w[Dims::cap_d2];
    for (int a = 0; a < d2; ++a) {
        w[a] = M0[(bA + a) * nb + bR];
        for (int b = 0; b < d2; ++b) Q[a * d2 + b] = M0[(bA + a) * nb + bA + b];
    }

    // The score.
    to_alpha(dm, base, M0 + bR, nb, u, s);
    for (int p = 0; p < nv2; ++p) {
        int a = pairs.a[p], b = pairs.b[p];
        double g = w[a] * w[b] - Q[a * d2 + b];
        s[nalpha + p] = a == b ? 0.5 * g : g;
    }
    for (int K = 0; K < 2; ++K) s[nalpha + nv2 + K] = 0.5 * (MK[K][bR * nb + bR] - trP[K]);

    // The Hessian, upper triangle. alpha x alpha: -F' P F.
    double* FM = work.FM.data();
    double col[Dims::cap_nalpha], row[Dims::cap_nalpha];
    for (int j = 0; j < nb; ++j) {
        to_alpha(dm, base, M0 + j, nb, u, col);
        for (int i = 0; i < nalpha; ++i) FM[i * nb + j] = col[i];
    }
    for (int i = 0; i < nalpha; ++i) {
        to_alpha(dm, base, FM + i * nb, 1, u, row);
        for (int l = i; l < nalpha; ++l) H[i * npar + l] += -row[l];
    }
    // alpha x v2: -F' P A M w.
    for (int p = 0; p < nv2; ++p) {
        int a = pairs.a[p], b = pairs.b[p];
        for (int i = 0; i < nalpha; ++i) {
            double h = a == b ? FM[i * nb + bA + a] * w[a]
                              : FM[i * nb + bA + a] * w[b] + FM[i * nb + bA + b] * w[a];
            H[i * npar + nalpha + p] += -h;
        }
    }
    // alpha x sgK: -F' P E_K P r.
    for (int K = 0; K < 2; ++K) {
        to_alpha(dm, base, MK[K] + bR, nb, u, col);
        for (int i = 0; i < nalpha; ++i) H[i * npar + nalpha + nv2 + K] += -col[i];
    }
    // v2 x v2: 0.5 tr(Q M_k Q M_l) - w' M_l Q M_k w.
    for (int k = 0; k < nv2; ++k) {
        int xk[2], yk[2];
        int nk = pairs.positions(k, xk, yk);
        for (int l = k; l < nv2; ++l) {
            int xl[2], yl[2];
            int nl = pairs.positions(l, xl, yl);
            double tr = 0.0, quad = 0.0;
            for (int e = 0; e < nk; ++e)
                for (int f = 0; f < nl; ++f) {
                    // E_ab Q E_cd terms: tr = Q_bc Q_da, quad = w_c Q_da w_b.
                    int a = xk[e], b = yk[e], c = xl[f], d = yl[f];
                    tr = tr + Q[b * d2 + c] * Q[d * d2 + a];
                    quad = quad + (w[c] * Q[d * d2 + a]) * w[b];
                }
            H[(nalpha + k) * npar + nalpha + l] += 0.5 * tr - quad;
        }
    }
    // v2 x sgK: 0.5 tr(M_k A' P E_K P A) - (A' P E_K P r)' M_k w.
    for (int K = 0; K < 2; ++K)
        for (int k = 0; k < nv2; ++k) {
            int xk[2], yk[2];
            int nk = pairs.positions(k, xk, yk);
            double tr = 0.0, quad = 0.0;
            for (int e = 0; e < nk; ++e) {
                int a = xk[e], b = yk[e];
                tr = tr + MK[K][(bA + b) * nb + bA + a];
                quad = quad + MK[K][(bA + a) * nb + bR] * w[b];
            }
            H[(nalpha + k) * npar + nalpha + nv2 + K] += 0.5 * tr - quad;
        }
    // sgK x sgL: 0.5 ||P_KL||^2 - r' P E_K P E_L P r.
    for (int K = 0; K < 2; ++K)
        for (int L = K; L < 2; ++L)
            H[(nalpha + nv2 + K) * npar + nalpha + nv2 + L] += 0.5 * PP[K][L] - rPPPr[K][L];
    return true;
}

}  // namespace mlfs
