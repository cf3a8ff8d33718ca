/*
 * Allocates and releases the matrices of a ParameterSet, sized from the model's dimensions; the
 * scalar members keep their values.
 */
#include "cluster/parameter_set.h"

#include <initializer_list>

namespace mlfs {


void alloc_params(ParameterSet& ps, const Dims& dm) {
    const int d2 = dm.d2, qRC = dm.qRC, nalpha = dm.nalpha, npar = dm.npar;
    ps.oldv2 = alloc_mem(d2, d2);
    ps.v2I = alloc_mem(d2, d2);
    ps.v2 = alloc_mem(d2, d2);
    ps.v211 = alloc_mem(qRC, qRC);
    ps.v211I = alloc_mem(qRC, qRC);
    // These three blocks assume a single level-2 outcome, so that oldv2 splits into qRC + 1 rows
    // and columns.
    ps.v212 = alloc_mem(qRC, 1);
    ps.v221 = alloc_mem(1, qRC);
    ps.v222 = alloc_mem(1, 1);
    ps.oldalpha = alloc_mem(nalpha, 1);
    ps.alpha = alloc_mem(nalpha, 1);
    // The level-1 covariances, nY x nY (1 x 1 for a kind without records).
    const int nR = dm.R.nY, nC = dm.C.nY > 0 ? dm.C.nY : 1;
    ps.oldsgRR = alloc_mem(nR, nR);
    ps.sgRRI = alloc_mem(nR, nR);
    ps.sgRR = alloc_mem(nR, nR);
    ps.oldsgCC = alloc_mem(nC, nC);
    ps.sgCCI = alloc_mem(nC, nC);
    ps.sgCC = alloc_mem(nC, nC);
    ps.S2 = alloc_mem(npar, npar);
    ps.S2I = alloc_mem(npar, npar);
    ps.score = alloc_mem(npar, 1);
}

void free_params(ParameterSet& ps) {
    // A matrix added to alloc_params must be added here too, or its memory is never released.
    for (Matrix* m : {&ps.oldv2, &ps.v2I, &ps.v2, &ps.v211, &ps.v211I, &ps.v212, &ps.v221,
                      &ps.v222, &ps.oldalpha, &ps.alpha, &ps.oldsgRR, &ps.sgRRI, &ps.sgRR,
                      &ps.oldsgCC, &ps.sgCCI, &ps.sgCC, &ps.S2, &ps.S2I, &ps.score}) {
        // Nulled after release so that no member keeps a dangling pointer.
        free_mem(*m);
        *m = nullptr;
    }
}

}  // namespace mlfs
