/*
 * Takes one unit through a pass, each step leaving its result in L for later ones. ZVZ, ZVe and Sj
 * are zeroed before the accumulating calls and score_alpha, which adds into Sj; otherwise values
 * of an earlier pass would remain in the sums.
 */
#include "reference/unit_steps.h"

#include "matrix/ops.h"
#include "reference/conditional_moments.h"
#include "reference/loglik.h"
#include "reference/scores.h"

using namespace mlfs;

double run_unit_steps(L2Unit* L, const ParameterSet& ps) {
    compute_residuals(L, ps.oldalpha[0]);
    get_Om(L, ps.v211[0], ps.v212[0], ps.v221[0], ps.v222[0]);
    get_mu(L, ps.v212[0], ps.v222[0]);
    mat_zero(L->ZVZ, qRC, qRC);
    mat_zero(L->ZVe, qRC, 1);
    mat_zero(L->Sj, npar, 1);
    accumulate_ZVZ(L);
    accumulate_ZVe(L);
    get_Vb(L);
    get_Vu(L);
    get_uhat(L);
    get_Euu(L);
    get_ehat(L);
    get_Ve(L, ps.oldsgRR[0], ps.oldsgCC[0]);
    get_Eee(L);
    double contribution = cluster_loglik(L);
    score_alpha(L, ps.sgRRI[0], ps.sgCCI[0], ps.v2I[0]);
    score_v2(L, ps.v2I[0]);
    score_sgRR(L, ps.sgRRI[0]);
    score_sgCC(L, ps.sgCCI[0]);
    return contribution;
}
