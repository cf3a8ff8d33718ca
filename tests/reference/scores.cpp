/*
 * Fills one unit's score vector Sj from conditional moments that earlier steps left in the L2Unit.
 * Sj holds nalpha fixed coefficients, then the nv2 elements of v2, then one place each for sgRR
 * and sgCC. score_alpha adds to what its level-1 blocks hold, so Sj has to be zeroed before it
 * runs.
 */
#include "reference/scores.h"

#include "matrix/ops.h"
#include "matrix/sparse_products.h"
#include "profile/model_profile.h"

using namespace mlfs;

namespace {

template <class K>
void add_fixed_terms(const L1Unit<K>* rec, const double* W, double* Sj_block) {
    for (; rec != nullptr; rec = rec->next) {
        double t[K::p];
        mat_mult3(rec->Dt, W, rec->ehat, t, K::p, K::nY, K::nY, 1);
        mat_add_to(t, Sj_block, K::p, 1);
    }
}

// Writes g = W (sum of Eee) W - n W, its stacked columns, and the halved
// score at Sj_pos.
template <class K>
void level1_variance_score(const L1Unit<K>* rec, int n, const double* W, double* g,
                           double* gvec, const int* idx, double* Sj_pos) {
    constexpr int nY = K::nY;
    double s[nY * nY];
    mat_zero(s, nY, nY);
    for (; rec != nullptr; rec = rec->next) mat_add_to(rec->Eee, s, nY, nY);
    mat_mult3(W, s, W, g, nY, nY, nY, nY);
    // t is a scaled copy, so W stays intact for the caller; with no records s is zero and g
    // becomes -n W.
    double t[nY * nY];
    mat_copy(W, t, nY, nY);
    mat_scale(static_cast<double>(n), t, nY, nY);
    mat_sub_from(t, g, nY, nY);
    mat_vec(g, gvec, nY, nY);
    mat_scatter_rows(idx, gvec, Sj_pos, 1, nY * nY, 1);
    mat_scale(0.5, Sj_pos, 1, 1);
}

}  // namespace

void score_alpha(L2Unit* L, const double* sgRRI, const double* sgCCI, const double* v2I) {
    add_fixed_terms(L->headR, sgRRI, L->Sj + alpR_row);
    add_fixed_terms(L->headC, sgCCI, L->Sj + alpC_row);
    mat_mult3_sparse_outer(L->Xbeta2t, v2I, L->uhat, L->Sj + alp2_row, k2, d2, d2, 1);
}

void score_v2(L2Unit* L, const double* v2I) {
    mat_sub_mult3(L->gv2, v2I, v2I, L->Euu, v2I, d2, d2, d2);
    // The call above leaves v2I - v2I Euu v2I, so the sign is turned here.
    mat_scale(-1.0, L->gv2, d2, d2);
    mat_vec(L->gv2, L->gv2vec, d2, d2);
    mat_scatter_rows(v2idx.data(), L->gv2vec, L->Sj + nalpha, nv2, d2 * d2, 1);
    // Folding meets an off-diagonal element twice, at (i, j) and (j, i), and a diagonal one once;
    // halving leaves g_ij and g_ii / 2.
    mat_scale(0.5, L->Sj + nalpha, nv2, 1);
}

void score_sgRR(L2Unit* L, const double* sgRRI) {
    level1_variance_score(L->headR, L->n1R, sgRRI, L->gRR, L->gRRvec, sgRRidx.data(),
                          L->Sj + nalpha + nv2);
}

void score_sgCC(L2Unit* L, const double* sgCCI) {
    level1_variance_score(L->headC, L->n1C, sgCCI, L->gCC, L->gCCvec, sgCCidx.data(),
                          L->Sj + nalpha + nv2 + 1);
}
