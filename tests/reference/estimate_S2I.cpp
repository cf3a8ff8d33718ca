#include "reference/estimate_S2I.h"

#include <cstdio>

#include "matrix/cholesky.h"
#include "matrix/fault.h"
#include "matrix/ops.h"
#include "update/new_estimates.h"

using namespace mlfs;

void estimate_S2I(const L2Unit* units, Matrix S2, Matrix S2I) {
    // S2 (cleared by update_par) gains Sj[k]*Sj[i] at (i, k) and (k, i) from
    // every unit in list order. The two elements receive the same products,
    // so the lower triangle is summed and mirrored: the same doubles as
    // adding each full outer product, in half the work. (A sum that starts
    // from +0.0 is never -0.0, so adding a product directly rather than
    // 0.0 + product leaves every element unchanged.)
    for (const L2Unit* u = units; u != nullptr; u = u->next) {
        const double* Sj = u->Sj;
        for (int i = 0; i < npar; ++i) {
            double* row = S2[i];
            for (int k = 0; k <= i; ++k) row[k] = row[k] + Sj[k] * Sj[i];
        }
    }
    mirror_and_invert_S2(npar, S2, S2I);
}
