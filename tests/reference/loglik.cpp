/*
 * Gets the density without forming the unit's full covariance: its determinant is the product of
 * those of Om11, Del and the observed sv blocks. The moments, ro and uhat included, must be up to
 * date.
 */
#include "reference/loglik.h"

#include <cmath>

#include "data/pattern_node.h"
#include "matrix/cholesky.h"
#include "matrix/ops.h"

using namespace mlfs;

namespace {

// Adds log det sv + eot svInv ro of every observed record to B.
template <class K>
double add_records(const L1Unit<K>* rec, double B) {
    for (; rec != nullptr; rec = rec->next) {
        if (rec->nval != 1) continue;
        const PatternNode* node = rec->patNode;
        double q;
        mat_mult3(rec->eot, node->svInv[0], rec->ro, &q, 1, rec->nval, rec->nval, 1);
        B = (std::log(pd_det(node->sv[0], rec->nval)) + q) + B;
    }
    return B;
}

}  // namespace

double cluster_loglik(const L2Unit* L) {
    double a = std::log(pd_det(L->Om11, qRC));
    int N = L->nval + L->n1Rval + L->n1Cval;
    double B = N * std::log(6.283185307179586) + a;
    B = std::log(pd_det(L->Del, qRC)) + B;
    if (L->nval == 1) {
        const PatternNode* node = L->patNode;
        double q;
        mat_xtax(node->svInv[0], L->r2o, &q, L->nval, 1);
        B = (std::log(pd_det(node->sv[0], L->nval)) + q) + B;
    }
    double d[qRC];
    // One-sided products suffice because uhat minimises the joint quadratic form. With mu = 0,
    // unit variances, Z = 1 and eo = 2, uhat is 1 and eo * ro = 2, equal to 2 * 2 / (1 + 1).
    mat_sub(L->mu, L->uhat, d, qRC, 1);
    double m[qRC];
    mat_transpose(L->mu, m, qRC, 1);
    double q;
    mat_mult3(m, L->Om11I, d, &q, 1, qRC, qRC, 1);
    B = q + B;
    B = add_records(L->headR, B);
    B = add_records(L->headC, B);
    return -0.5 * B;
}
