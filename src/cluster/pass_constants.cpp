/*
 * Turns a pass's working parameters and pattern lists into the values its units share, so that
 * work depending only on a missingness pattern is done once. form_pass_constants copies the
 * parameters, looks up the observed node of each list, and fills the two level-2 cases and the two
 * level-1 kinds from it. A covariance block that fails its factorization is only marked there;
 * report_Om11_failure later rebuilds the same block from the same inputs to produce the message
 * and end the run.
 */
#include "cluster/pass_constants.h"

#include <cmath>
#include <cstdio>

#include "cluster/level2_blocks.h"
#include "matrix/cholesky.h"
#include "matrix/fault.h"
#include "matrix/fixed_cholesky.h"
#include "matrix/fixed_products.h"
#include "matrix/ops.h"

namespace mlfs {

namespace {

// The node of the observed pattern "0", or null when no record has it.
const PatternNode* observed_node(const PatternNode* list) {
    // The first node with nval above 0 is taken, so a list must hold at most one observed pattern.
    for (; list != nullptr; list = list->next)
        if (list->nval > 0) return list;
    return nullptr;
}

void form_level2(const Dims& dm, const ParameterSet& ps, const PatternNode* node2, int nval,
                 Level2Pattern& p) {
    const auto qRC = dm.qRC;
    const auto nY2 = dm.nY2;
    // Zeroing first leaves ok false and the inverse and products 0 on both early returns, so ok
    // must be tested before they are used.
    p = Level2Pattern{};
    if (nval == 1 && node2 == nullptr) return;  // no unit has this pattern
    level2_blocks(qRC, nY2, nval, nval == 1 ? node2->svInvFull[0] : nullptr, ps.v211[0], ps.v212[0],
                  ps.v221[0], ps.v222[0], p.Om11, p.Om12, &p.Om22);
    mat_transpose(p.Om12, p.Om21, qRC, nY2);
    double L[Dims::cap_qRC * Dims::cap_qRC];
    // chol gives a negative value on success; zero or more means the factorization failed.
    p.ok = fixed::chol(p.Om11, L, qRC) < 0;
    if (!p.ok) return;
    fixed::chol_inverse<Dims::cap_qRC * Dims::cap_qRC>(L, p.Om11I, qRC);
    mat_mult(p.Om21, p.Om11I, p.Om21Om11I, nY2, qRC, qRC);
    p.logdetOm11 = std::log(pd_det(p.Om11, qRC));
}

void form_level1(const PatternNode* node, const double* V, const double* W, Level1Pattern& p) {
    // V and W are set even when no record is observed; the pattern's fields then stay 0.
    p = Level1Pattern{};
    p.V = V[0];
    p.W = W[0];
    if (node == nullptr) return;
    p.svInv = node->svInv[0][0];
    p.N = node->svInvFull[0][0];
    mat_mult(node->Vcol[0], node->svInv[0], &p.VcolSv, 1, node->nval, node->nval);
    // With V = 4 and N = 0.25 this gives 4 - 4 * 0.25 * 4 = 0.
    mat_sub_mult3(&p.Ve, V, V, node->svInvFull[0], V, 1, 1, 1);
    p.logdet = std::log(pd_det(node->sv[0], node->nval));
}

}  // namespace

void form_pass_constants(const Dims& dm, const ParameterSet& ps, const PatternNode* listL2,
                         const PatternNode* listR, const PatternNode* listC, PassConstants& pc) {
    const auto nalpha = dm.nalpha;
    const auto d2 = dm.d2;
    const auto qRC = dm.qRC;
    const auto k2 = dm.k2;
    for (int k = 0; k < nalpha; ++k) pc.oldalpha[k] = ps.oldalpha[k][0];
    for (int e = 0; e < d2 * d2; ++e) pc.v2I[e] = ps.v2I[0][e];
    pc.v2I_finite = fixed::all_finite(ps.v2I[0], d2 * d2);
    for (int i = 0; i < qRC; ++i) pc.v212[i] = ps.v212[i][0];
    pc.v222 = ps.v222[0][0];
    const PatternNode* node2 = observed_node(listL2);
    // These stay 0 when no unit has its level-2 outcome observed.
    pc.St2 = pc.svInv2 = pc.logdet2 = 0.0;
    if (node2 != nullptr) {
        pc.St2 = node2->St[0][0];
        pc.svInv2 = node2->svInv[0][0];
        pc.logdet2 = std::log(pd_det(node2->sv[0], node2->nval));
    }
    form_level2(dm, ps, node2, 1, pc.observed);
    form_level2(dm, ps, node2, 0, pc.missing);
    form_level1(observed_node(listR), ps.oldsgRR[0], ps.sgRRI[0], pc.R);
    form_level1(observed_node(listC), ps.oldsgCC[0], ps.sgCCI[0], pc.C);
    pc.log2pi = std::log(6.283185307179586);
    // With k2 = 3, row r = 1 and column j = 2 land at entry 1 * 3 + 2 = 5.
    for (int r = 0; r < d2; ++r)
        for (int j = 0; j < k2; ++j) pc.v2I_cols[r * k2 + j] = ps.v2I[r][dm.xbeta2_cols[j].row];
}

void report_Om11_failure(const Dims& dm, const ParameterSet& ps, const PatternNode* listL2,
                         int nval) {
    const int qRC = dm.qRC;
    double Om11[Dims::cap_qRC * Dims::cap_qRC], Om12[Dims::cap_qRC], Om22,
        Om11I[Dims::cap_qRC * Dims::cap_qRC];
    // With nval 1 the list must contain an observed node, since node2 is dereferenced below.
    const PatternNode* node2 = observed_node(listL2);
    level2_blocks(qRC, dm.nY2, nval, nval == 1 ? node2->svInvFull[0] : nullptr, ps.v211[0], ps.v212[0],
                  ps.v221[0], ps.v222[0], Om11, Om12, &Om22);
    std::string text;
    // Unlike chol above, pd_inverse signals failure with 0, and it receives text to add its own
    // message ahead of the matrix dump.
    if (pd_inverse(Om11, Om11I, qRC, &text) == 0) {
        text += "\nMatrix, Om11 in get_Om(), Not Positive Definite!!!\n";
        mat_append(text, Om11, qRC, qRC);
    }
    fail(FaultKind::numeric, text);
}

}  // namespace mlfs
