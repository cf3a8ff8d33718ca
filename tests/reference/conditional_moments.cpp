/*
 * Computes, for one level-2 unit, the conditional means and second moments of its random effects
 * and level-1 errors given the observed outcomes. Residuals and the level-2 blocks come first; the
 * records then add their information, from which get_Vb and get_uhat obtain the updated covariance
 * and mean, and the error moments follow. Intermediate results stay in the unit and its two record
 * lists, so each step needs the fields filled by earlier ones.
 */
#include "reference/conditional_moments.h"

#include <cstdio>

#include "cluster/level2_blocks.h"
#include "data/pattern_node.h"
#include "matrix/cholesky.h"
#include "matrix/fault.h"
#include "matrix/ops.h"
#include "reference/mat_block.h"

using namespace mlfs;

namespace {

// Rows of oldalpha where a kind's fixed block and its Xbeta block start.
template <class K>
constexpr int fixed_row = (K::block == 0) ? alpR_row : alpC_row;
template <class K>
constexpr int xbeta_row = (K::block == 0) ? alpXR_row : alpXC_row;

template <class K>
void residuals_of(L1Unit<K>* rec, const double* oldalpha) {
    for (; rec != nullptr; rec = rec->next) {
        // Other records keep their old eo; the later loops skip it by the same test.
        if (rec->nval != 1) continue;
        double t[K::nY];
        mat_sub_mult(rec->yo, rec->Do, oldalpha + fixed_row<K>, t, rec->nval, K::p);
        mat_sub_mult(t, rec->ZXo, oldalpha + xbeta_row<K>, rec->eo, rec->nval, K::k);
        mat_transpose(rec->eo, rec->eot, rec->nval, 1);
    }
}

// Adds to ZVZ without clearing it, so the sum must start from zero.
template <class K>
void add_ZVZ_of(L2Unit* L, const L1Unit<K>* rec) {
    constexpr int q = K::q;
    for (; rec != nullptr; rec = rec->next) {
        if (rec->nval != 1) continue;
        double T[q * q];
        mat_mult3(rec->Zot, rec->patNode->svInv[0], rec->Zo, T, q, rec->nval, rec->nval, q);
        // T has q columns but ZVZ has qRC, so rows are added one at a time. With qRC 4, block 2
        // and q 2 they start at elements 10 and 14.
        for (int i = 0; i < q; ++i)
            mat_add_to(T + i * q, L->ZVZ + (K::block + i) * qRC + K::block, 1, q);
    }
}

template <class K>
void add_ZVe_of(L2Unit* L, const L1Unit<K>* rec) {
    constexpr int q = K::q;
    for (; rec != nullptr; rec = rec->next) {
        if (rec->nval != 1) continue;
        double t[q];
        mat_mult3(rec->Zot, rec->patNode->svInv[0], rec->eo, t, q, rec->nval, rec->nval, 1);
        mat_add_to(t, L->ZVe + K::block, q, 1);
    }
}

template <class K>
void ehat_of(L2Unit* L, L1Unit<K>* rec) {
    for (; rec != nullptr; rec = rec->next) {
        if (rec->nval == 1) {
            mat_sub_mult(rec->eo, rec->Zo, L->uhat + K::block, rec->ro, rec->nval, K::q);
            const PatternNode* node = rec->patNode;
            mat_mult3(node->Vcol[0], node->svInv[0], rec->ro, rec->ehat, K::nY, rec->nval,
                      rec->nval, 1);
        } else {
            // With nothing observed the expected error is zero, and Eee_of then yields just Ve.
            mat_zero(rec->ehat, K::nY, 1);
        }
    }
}

template <class K>
void Ve_of(L2Unit* L, L1Unit<K>* rec, const double* V) {
    constexpr int nY = K::nY;
    double c[qRC * nY];
    // The other kind's rows of c stay zero, so the product with the whole of Vb picks out this
    // kind's block.
    mat_zero(c, qRC, nY);
    for (; rec != nullptr; rec = rec->next) {
        if (rec->nval == 1) {
            const double* N = rec->patNode->svInvFull[0];
            // This is the error variance left if the random effects were known; s adds their
            // uncertainty.
            mat_sub_mult3(rec->Ve, V, V, N, V, nY, nY, nY);
            mat_mult3(rec->Zt, N, V, c + K::block * nY, K::q, nY, nY, nY);
            double s[nY * nY];
            mat_xtax(L->Vb, c, s, qRC, nY);
            mat_add_to(s, rec->Ve, nY, nY);
        } else {
            mat_copy(V, rec->Ve, nY, nY);
        }
    }
}

template <class K>
void Eee_of(L1Unit<K>* rec) {
    for (; rec != nullptr; rec = rec->next) {
        mat_aat(rec->ehat, rec->Eee, K::nY, 1);
        mat_add_to(rec->Ve, rec->Eee, K::nY, K::nY);
    }
}

}  // namespace

void compute_residuals(L2Unit* L, const double* oldalpha) {
    residuals_of(L->headR, oldalpha);
    residuals_of(L->headC, oldalpha);
    if (L->nval == 1) mat_sub_mult(L->Y2o, L->X2o, oldalpha + alpX2_row, L->r2o, L->nval, kY);
}

int get_Om(L2Unit* L, const double* v211, const double* v212, const double* v221,
           const double* v222) {
    const double* N = L->nval == 1 ? L->patNode->svInvFull[0] : nullptr;
    level2_blocks(qRC, nY2, L->nval, N, v211, v212, v221, v222, L->Om11, L->Om12, L->Om22);
    mat_transpose(L->Om12, L->Om21, qRC, nY2);
    std::string text;
    if (pd_inverse(L->Om11, L->Om11I, qRC, &text) == 0) {
        text += "\nMatrix, Om11 in get_Om(), Not Positive Definite!!!\n";
        mat_append(text, L->Om11, qRC, qRC);
        fail(FaultKind::numeric, text);
    }
    return 1;
}

void get_mu(L2Unit* L, const double* v212, const double* v222) {
    // compute_residuals leaves r2o unfilled for such a unit, so it must not be read here.
    if (L->nval == 0) {
        mat_zero(L->mu, d2, 1);
        return;
    }
    const PatternNode* node = L->patNode;
    double t[nY2];
    mat_mult3(node->St[0], node->svInv[0], L->r2o, t, nY2, L->nval, L->nval, 1);
    mat_mult(v212, t, L->mu, qRC, nY2, 1);
    mat_mult(v222, t, L->mu + qRC, nY2, nY2, 1);
}

void accumulate_ZVZ(L2Unit* L) {
    add_ZVZ_of(L, L->headR);
    add_ZVZ_of(L, L->headC);
}

void accumulate_ZVe(L2Unit* L) {
    add_ZVe_of(L, L->headR);
    add_ZVe_of(L, L->headC);
}

// With ZVZ zero, as for a unit without observed records, Vb is Om11 again.
void get_Vb(L2Unit* L) {
    mat_add(L->ZVZ, L->Om11I, L->Del, qRC, qRC);
    std::string lines;
    if (pd_inverse(L->Del, L->Vb, qRC, &lines) == 0) {
        fail(FaultKind::numeric, lines + "\nMatrix, Del in get_Vb(), Not Positive Definite!!!\n");
    }
}

void get_Vu(L2Unit* L) {
    mat_sub_mult3(L->Gb, L->Om11I, L->Om11I, L->Vb, L->Om11I, qRC, qRC, qRC);
    mat_mult3(L->Vb, L->Om11I, L->Om12, L->Vu12, qRC, qRC, qRC, nY2);
    mat_transpose(L->Vu12, L->Vu21, qRC, nY2);
    mat_sub_mult3(L->Vu22, L->Om22, L->Om21, L->Gb, L->Om12, nY2, nY2, qRC);
    mat_block(L->Vb, L->Vu12, L->Vu21, L->Vu22, L->Vu, qRC, qRC, nY2, nY2);
}

void get_uhat(L2Unit* L) {
    double t[qRC];
    mat_mult(L->Om11I, L->mu, t, qRC, qRC, 1);
    mat_add_to(L->ZVe, t, qRC, 1);
    mat_mult(L->Vb, t, L->uhat, qRC, qRC, 1);
    // t now holds the shift of the mean due to the records, which Om21 Om11I passes on to the last
    // nY2 effects.
    mat_sub(L->uhat, L->mu, t, qRC, 1);
    mat_mult3(L->Om21, L->Om11I, t, L->uhat + qRC, nY2, qRC, qRC, 1);
    mat_add_to(L->mu + qRC, L->uhat + qRC, nY2, 1);
}

// The second moment is the outer product of the mean plus the covariance, so get_uhat and get_Vu
// must come first.
void get_Euu(L2Unit* L) {
    mat_aat(L->uhat, L->Euu, d2, 1);
    mat_add_to(L->Vu, L->Euu, d2, d2);
}

void get_ehat(L2Unit* L) {
    ehat_of(L, L->headR);
    ehat_of(L, L->headC);
}

void get_Ve(L2Unit* L, const double* oldsgRR, const double* oldsgCC) {
    Ve_of(L, L->headR, oldsgRR);
    Ve_of(L, L->headC, oldsgCC);
}

void get_Eee(L2Unit* L) {
    Eee_of(L->headR);
    Eee_of(L->headC);
}
