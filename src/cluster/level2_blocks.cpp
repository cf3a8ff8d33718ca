/*
 * Forms v2's blocks given an observed level-2 outcome, or copies them when it is missing.
 */
#include "cluster/level2_blocks.h"

#include "matrix/ops.h"

namespace mlfs {

void level2_blocks(int qRC, int nY2, int nval, const double* N, const double* v211, const double* v212,
                   const double* v221, const double* v222, double* Om11, double* Om12,
                   double* Om22) {
    // With v211 = 4, v212 = v221 = v222 = 2 and N = 0.5, Om11 is 4 - 2*0.5*2 = 2, Om12 and Om22 0.
    if (nval == 1) {
        mat_sub_mult3(Om11, v211, v212, N, v221, qRC, qRC, nY2);
        mat_sub_mult3(Om12, v212, v212, N, v222, qRC, nY2, nY2);
        mat_sub_mult3(Om22, v222, v222, N, v222, nY2, nY2, nY2);
    } else {
        mat_copy(v211, Om11, qRC, qRC);
        mat_copy(v212, Om12, qRC, nY2);
        mat_copy(v222, Om22, nY2, nY2);
    }
}

}  // namespace mlfs
