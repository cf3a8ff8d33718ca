/*
 * Prepares the values that the units of a pass share: copies of the working parameters and, for
 * each missingness mask found in the store, the conditional blocks that depend on the mask alone.
 * form_general_constants first cuts v212 and v222 out of v2 and copies the level-1 covariances,
 * because the pattern builders read them from gc. Each builder inverts the observed block and
 * conditions the rest on it. A level-2 pattern whose Om11 cannot be inverted is only marked, and
 * general_Om11_failure words the message later from the stored Om11.
 */
#include "cluster/general_constants.h"

#include <cmath>

#include "matrix/cholesky.h"
#include "matrix/ops.h"

namespace mlfs {

// Lists the set bits in ascending order: mask 5 with m = 3 gives n = 2 and positions 0 and 2. Bits
// from m upwards are ignored, and m must not exceed 8, the length of `at`.
ObservedSet observed_set(unsigned mask, int m) {
    ObservedSet o;
    for (int k = 0; k < m; ++k)
        if ((mask >> k) & 1u) o.at[o.n++] = k;
    return o;
}

namespace {

// log det of a positive-definite n x n matrix from its factor L: the sum
// of log(L_ii^2), in row order.
double log_det(const double* L, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s = s + std::log(L[i * n + i] * L[i * n + i]);
    return s;
}

// The inverse and log determinant of S (n x n); false when S is not
// positive definite.
bool inverse_log_det(const std::vector<double>& S, int n, std::vector<double>& Sinv,
                     double& logdet) {
    std::vector<double> L(static_cast<size_t>(n) * n);
    Sinv.assign(static_cast<size_t>(n) * n, 0.0);
    logdet = 0.0;
    // An empty matrix, as when no outcome is observed, succeeds with an empty inverse and log
    // determinant 0, the log of an empty product.
    if (n == 0) return true;
    // A result of 0 or more from chol means failure; Sinv then stays zero at full size and logdet
    // stays 0.
    if (chol(S.data(), L.data(), n) >= 0) return false;
    chol_inverse(L.data(), Sinv.data(), n);
    logdet = log_det(L.data(), n);
    return true;
}

// The level-2 blocks of a mask: with N = v222_oo^-1 placed at the observed
// rows and columns, Om11 = v211 - v212 N v221, Om12 = v212 - v212 N v222,
// Om22 = v222 - v222 N v222, with the observed columns of Om12 and the
// observed rows and columns of Om22 set to their exact value 0.
void level2_pattern(const Dims& dm, const GeneralConstants& gc, const double* v2, unsigned mask,
                    GeneralLevel2& p) {
    const int qRC = dm.qRC, nY2 = dm.nY2, d2 = dm.d2;
    p.present = true;
    p.o = observed_set(mask, nY2);
    const int nv = p.o.n;
    std::vector<double> soo(static_cast<size_t>(nv) * nv);
    // Packs the observed rows and columns together: with nY2 = 3 and mask 5, soo holds elements 0,
    // 2, 6 and 8 of v222.
    for (int a = 0; a < nv; ++a)
        for (int b = 0; b < nv; ++b) soo[a * nv + b] = gc.v222[p.o.at[a] * nY2 + p.o.at[b]];
    inverse_log_det(soo, nv, p.svInv, p.logdet_oo);  // v222_oo is a block of the tested v2
    // T spreads only the rows of the inverse to their full positions and keeps its columns packed,
    // whereas N below spreads both, so that its zeros drop the unobserved outcomes from the
    // full-size products.
    p.T.assign(static_cast<size_t>(nY2) * nv, 0.0);
    for (int a = 0; a < nv; ++a)
        for (int b = 0; b < nv; ++b) p.T[p.o.at[a] * nv + b] = p.svInv[a * nv + b];
    std::vector<double> N(static_cast<size_t>(nY2) * nY2, 0.0);
    for (int a = 0; a < nv; ++a)
        for (int b = 0; b < nv; ++b) N[p.o.at[a] * nY2 + p.o.at[b]] = p.svInv[a * nv + b];
    // v212 N (qRC x nY2), then the three blocks.
    std::vector<double> vN(static_cast<size_t>(qRC) * nY2, 0.0), NV(static_cast<size_t>(nY2) * nY2, 0.0);
    if (nY2 > 0) {
        mat_mult(gc.v212.data(), N.data(), vN.data(), qRC, nY2, nY2);
        mat_mult(gc.v222.data(), N.data(), NV.data(), nY2, nY2, nY2);
    }
    p.Om11.assign(static_cast<size_t>(qRC) * qRC, 0.0);
    // With qRC = nY2 = 1 and v2 = (2, 1; 1, 4), an observed outcome gives N = 0.25 and Om11 = 2 -
    // 0.25 = 1.75. Unobserved, N is 0, so Om11 = 2, Om12 = 1, Om22 = 4 and H = 0.5.
    for (int i = 0; i < qRC; ++i)
        for (int j = 0; j < qRC; ++j) {
            double s = 0.0;
            for (int k = 0; k < nY2; ++k) s = s + vN[i * nY2 + k] * gc.v212[j * nY2 + k];
            p.Om11[i * qRC + j] = v2[i * d2 + j] - s;
        }
    p.Om12.assign(static_cast<size_t>(qRC) * nY2, 0.0);
    p.Om22.assign(static_cast<size_t>(nY2) * nY2, 0.0);
    auto observed = [&](int k) { return ((mask >> k) & 1u) != 0; };
    for (int i = 0; i < qRC; ++i)
        for (int l = 0; l < nY2; ++l) {
            // In an observed column v212 N v222 equals v212, so the difference would be zero but
            // for rounding; skipping it keeps the zero exact.
            if (observed(l)) continue;
            double s = 0.0;
            for (int k = 0; k < nY2; ++k) s = s + vN[i * nY2 + k] * gc.v222[k * nY2 + l];
            p.Om12[i * nY2 + l] = gc.v212[i * nY2 + l] - s;
        }
    for (int k = 0; k < nY2; ++k)
        for (int l = 0; l < nY2; ++l) {
            if (observed(k) || observed(l)) continue;
            double s = 0.0;
            for (int m = 0; m < nY2; ++m) s = s + NV[k * nY2 + m] * gc.v222[m * nY2 + l];
            p.Om22[k * nY2 + l] = gc.v222[k * nY2 + l] - s;
        }
    p.ok = inverse_log_det(p.Om11, qRC, p.Om11I, p.logdetOm11);
    p.Om21Om11I.assign(static_cast<size_t>(nY2) * qRC, 0.0);
    p.H.assign(static_cast<size_t>(qRC) * nY2, 0.0);
    // Om21Om11I and H already have their full size here, so a failed pattern leaves them as zeros.
    if (!p.ok) return;
    for (int k = 0; k < nY2; ++k)
        for (int j = 0; j < qRC; ++j) {
            double s = 0.0;
            // Om21 is not stored: its element (k, i) is read as Om12(i, k).
            for (int i = 0; i < qRC; ++i) s = s + p.Om12[i * nY2 + k] * p.Om11I[i * qRC + j];
            p.Om21Om11I[k * qRC + j] = s;
        }
    for (int i = 0; i < qRC; ++i)
        for (int k = 0; k < nY2; ++k) {
            double s = 0.0;
            for (int j = 0; j < qRC; ++j) s = s + p.Om11I[i * qRC + j] * p.Om12[j * nY2 + k];
            p.H[i * nY2 + k] = s;
        }
}

// A record mask of a kind with nY outcomes and covariance Sig.
void level1_pattern(int nY, const std::vector<double>& Sig, unsigned mask, GeneralLevel1& p) {
    p.present = true;
    p.o = observed_set(mask, nY);
    const int nv = p.o.n;
    std::vector<double> soo(static_cast<size_t>(nv) * nv);
    for (int a = 0; a < nv; ++a)
        for (int b = 0; b < nv; ++b) soo[a * nv + b] = Sig[p.o.at[a] * nY + p.o.at[b]];
    inverse_log_det(soo, nv, p.A, p.logdet);  // Sig_oo is a block of the tested Sig
    auto observed = [&](int k) { return ((mask >> k) & 1u) != 0; };
    p.K.assign(static_cast<size_t>(nY) * nv, 0.0);
    for (int k = 0; k < nY; ++k)
        for (int b = 0; b < nv; ++b) {
            // An observed outcome is predicted by itself alone, so its row is written as an exact
            // unit row instead of being computed with rounding. Here k is a full position and b a
            // packed one.
            if (observed(k)) {
                p.K[k * nv + b] = p.o.at[b] == k ? 1.0 : 0.0;
                continue;
            }
            double s = 0.0;
            for (int a = 0; a < nv; ++a) s = s + Sig[k * nY + p.o.at[a]] * p.A[a * nv + b];
            p.K[k * nv + b] = s;
        }
    p.Ve0.assign(static_cast<size_t>(nY) * nY, 0.0);
    // For Sig = (4, 2; 2, 9) and mask 1, A = 0.25 and K = (1, 0.5), so the unobserved outcome
    // keeps the variance 9 - 0.5 * 2 = 8.
    for (int k = 0; k < nY; ++k)
        for (int l = 0; l < nY; ++l) {
            if (observed(k) || observed(l)) continue;
            double s = 0.0;
            for (int a = 0; a < nv; ++a) s = s + p.K[k * nv + a] * Sig[p.o.at[a] * nY + l];
            p.Ve0[k * nY + l] = Sig[k * nY + l] - s;
        }
}

}  // namespace

void form_general_constants(const Dims& dm, const ParameterSet& ps, const UnitStore& store,
                            GeneralConstants& gc) {
    const int d2 = dm.d2, qRC = dm.qRC, nY2 = dm.nY2;
    // The matrices of ps are copied through the pointer to their first row, which needs their rows
    // to be contiguous in memory.
    gc.alpha.assign(ps.oldalpha[0], ps.oldalpha[0] + dm.nalpha);
    gc.v2I.assign(ps.v2I[0], ps.v2I[0] + static_cast<size_t>(d2) * d2);
    const double* v2 = ps.oldv2[0];
    gc.v212.assign(static_cast<size_t>(qRC) * nY2, 0.0);
    gc.v222.assign(static_cast<size_t>(nY2) * nY2, 0.0);
    // The first qRC rows and columns of v2 belong to the coefficients and the last nY2 to the
    // level-2 outcomes. With qRC = 2 and nY2 = 1, v212 takes elements 2 and 5 of v2, and v222
    // takes element 8.
    for (int i = 0; i < qRC; ++i)
        for (int k = 0; k < nY2; ++k) gc.v212[i * nY2 + k] = v2[i * d2 + qRC + k];
    for (int k = 0; k < nY2; ++k)
        for (int l = 0; l < nY2; ++l) gc.v222[k * nY2 + l] = v2[(qRC + k) * d2 + qRC + l];
    const int nY[2] = {dm.R.nY, dm.C.nY};
    const Matrix S[2] = {ps.oldsgRR, ps.oldsgCC}, SI[2] = {ps.sgRRI, ps.sgCCI};
    for (int t = 0; t < 2; ++t) {
        const size_t n = static_cast<size_t>(nY[t]) * nY[t];
        gc.Sig[t].assign(S[t][0], S[t][0] + n);
        gc.SigI[t].assign(SI[t][0], SI[t][0] + n);
    }
    gc.log2pi = std::log(6.283185307179586);
    // The patterns the data hold.
    gc.L2.assign(size_t{1} << nY2, GeneralLevel2{});
    // The mask is itself the index into the table, so it must be below 2^nY2. The fresh table has
    // `present` false throughout, so the first unit with a mask forms its entry and later ones
    // skip it. Mask 0 is formed too: Om11 is then the plain coefficient block of v2.
    for (unsigned char m : store.mask2)
        if (!gc.L2[m].present) level2_pattern(dm, gc, v2, m, gc.L2[m]);
    const std::vector<unsigned char>* masks[2] = {&store.maskR, &store.maskC};
    for (int t = 0; t < 2; ++t) {
        gc.L1[t].assign(size_t{1} << nY[t], GeneralLevel1{});
        // Unlike at level 2, mask 0 is passed over: a record with nothing observed has no entry
        // formed, and its place in L1 stays not `present`.
        for (unsigned char m : *masks[t])
            if (m != 0 && !gc.L1[t][m].present) level1_pattern(nY[t], gc.Sig[t], m, gc.L1[t][m]);
    }
}

std::string general_Om11_failure(const Dims& dm, const GeneralConstants& gc, unsigned mask2) {
    const GeneralLevel2& p = gc.L2[mask2];
    // The inverse is discarded; pd_inverse is run on the stored Om11 for the text it is handed.
    // The entry of mask2 must have been formed, since Om11 is empty otherwise.
    std::vector<double> inv(static_cast<size_t>(dm.qRC) * dm.qRC);
    std::string text;
    pd_inverse(p.Om11.data(), inv.data(), dm.qRC, &text);
    text += "\nMatrix, Om11 in get_Om(), Not Positive Definite!!!\n";
    mat_append(text, p.Om11.data(), dm.qRC, dm.qRC);
    return text;
}

}  // namespace mlfs
