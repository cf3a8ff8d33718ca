/*
 * Adds the outer product of each unit's Sj to S2 and inverts the sum into S2I, ending the program
 * if the sum is not positive definite.
 */
#include "update/estimate_S2I.h"

#include <cstdio>

#include "matrix/cholesky.h"
#include "matrix/fatal.h"
#include "matrix/ops.h"

void estimate_S2I(const L2Unit* units, Matrix S2, Matrix S2I) {
    static double work[npar * npar];
    for (const L2Unit* u = units; u != nullptr; u = u->next) {
        mat_aat(u->Sj, work, npar, 1);
        mat_add_to(work, S2[0], npar, npar);
    }
    if (pd_inverse(S2[0], S2I[0], npar) == 0) {
        std::printf("\nMatrix, S2 in estimate_S2I(), Not Positive Definite!!!\n");
        fatal_exit();
    }
}
