/*
 * Adds the second moments of units and records into the three matrices and then averages them, so
 * the matrices must be zero on entry and Euu and Eee already computed.
 */
#include "reference/estimate_cov.h"

#include "matrix/ops.h"
#include "update/new_estimates.h"

using namespace mlfs;

void estimate_cov(const L2Unit* units, Matrix sgRR, Matrix sgCC, Matrix v2) {
    for (const L2Unit* u = units; u != nullptr; u = u->next) {
        mat_add_to(u->Euu, v2[0], d2, d2);
        for (const L1UnitR* r = u->headR; r != nullptr; r = r->next)
            mat_add_to(r->Eee, sgRR[0], nYR, nYR);
        for (const L1UnitC* c = u->headC; c != nullptr; c = c->next)
            mat_add_to(c->Eee, sgCC[0], nYC, nYC);
    }
    average_covariances(kDims, v2, sgRR, sgCC, J, NR, NC);
}
