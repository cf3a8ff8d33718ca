/*
 * Each block of alpha gets a weighted cross-product matrix and a right-hand side summed over the
 * linked units, and solve_alpha_block turns the pair into the block's new rows. One template
 * serves both level-1 kinds by walking each unit's record list, while the level-2 block needs one
 * term per unit. The right-hand sides read ehat and uhat, so the units' conditional means must be
 * in place first.
 */
#include "reference/estimate_alpha.h"

#include <cstdio>

#include "matrix/cholesky.h"
#include "matrix/fault.h"
#include "matrix/ops.h"
#include "matrix/sparse_products.h"
#include "update/new_estimates.h"

using namespace mlfs;

namespace {

template <class K>
const L1Unit<K>* records_of(const L2Unit* u) {
    // The two lists have different record types, so the branch not taken must be discarded at
    // compile time. block is 0 for KindR and qR for KindC.
    if constexpr (K::block == 0) return u->headR; else return u->headC;
}

template <class K>
void estimate_fixed_block(const L2Unit* units, Matrix alpha, Matrix oldalpha, const double* W,
                          int first_row, FaultMatrix which) {
    constexpr int p = K::p, nY = K::nY;
    double DD[p * p], DY[p], term[p * p];
    mat_zero(DD, p, p);
    mat_zero(DY, p, 1);
    for (const L2Unit* u = units; u != nullptr; u = u->next)
        for (const L1Unit<K>* r = records_of<K>(u); r != nullptr; r = r->next) {
            // The full D is used, not its observed rows, because ehat has an entry for each
            // outcome. A record with missing outcomes therefore adds to both sums as well.
            mat_mult3(r->Dt, W, r->D, term, p, nY, nY, p);
            mat_add_to(term, DD, p, p);
            mat_mult3(r->Dt, W, r->ehat, term, p, nY, nY, 1);
            mat_add_to(term, DY, p, 1);
        }
    solve_alpha_block(DD, DY, p, alpha, oldalpha, first_row, which);
}

}  // namespace

void estimate_alpR(const L2Unit* units, Matrix alpha, Matrix oldalpha, Matrix sgRRI) {
    estimate_fixed_block<KindR>(units, alpha, oldalpha, sgRRI[0], alpR_row, FaultMatrix::DD_R);
}

void estimate_alpC(const L2Unit* units, Matrix alpha, Matrix oldalpha, Matrix sgCCI) {
    estimate_fixed_block<KindC>(units, alpha, oldalpha, sgCCI[0], alpC_row, FaultMatrix::DD_C);
}

void estimate_alp2(const L2Unit* units, Matrix alpha, Matrix oldalpha, Matrix v2I) {
    // Static buffers keep their contents between calls, so both sums are cleared on entry, and two
    // calls must not overlap.
    static double XX[k2 * k2], XY[k2], term[k2 * k2];
    mat_zero(XX, k2, k2);
    mat_zero(XY, k2, 1);
    for (const L2Unit* u = units; u != nullptr; u = u->next) {
        // Xbeta2 is block diagonal: most terms have an exact zero factor.
        // Xbeta2t v2I is the left part of both products; it is formed once.
        double Xv[k2 * d2];
        mat_mult_sparse_left(u->Xbeta2t, v2I[0], Xv, k2, d2, d2);
        mat_mult_sparse_right(Xv, u->Xbeta2, term, k2, d2, k2);
        mat_add_to(term, XX, k2, k2);
        mat_mult_sparse_right(Xv, u->uhat, term, k2, d2, 1);
        mat_add_to(term, XY, k2, 1);
    }
    solve_alpha_block(XX, XY, k2, alpha, oldalpha, alp2_row, FaultMatrix::XX);
}
