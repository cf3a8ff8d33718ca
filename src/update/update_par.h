#pragma once

#include "cluster/parameter_set.h"
#include "matrix/matrix.h"
#include "profile/dims.h"

namespace mlfs {

// Opens a pass: logl = newlogl; the estimates become the working values;
// oldv2 is cut into v211, v212, v221, v222; v211, oldsgRR, oldsgCC and
// oldv2 are inverted (the first that is not positive definite ends the
// run); newlogl = 0; the estimates and S2 are cleared.
void update_par(const Dims& dm, Matrix oldsgRR, Matrix sgRRI, Matrix sgRR, Matrix oldsgCC, Matrix sgCCI,
                Matrix sgCC, Matrix oldv2, Matrix v2I, Matrix v2, Matrix v211, Matrix v211I,
                Matrix v212, Matrix v221, Matrix v222, Matrix oldalpha, Matrix alpha,
                double* logl, double* newlogl, Matrix S2);

// The same for the general passes: the working copies of the estimates,
// the inverses of v2 and of the level-1 covariances (ends the run when one
// is not positive definite), the sums zero.
void update_general_par(const Dims& dm, ParameterSet& ps);

}  // namespace mlfs
