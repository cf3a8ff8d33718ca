#pragma once

#include "matrix/matrix.h"
#include "reference/records.h"

using namespace mlfs;

// S2 = sum over the units of Sj Sj'; S2I = its inverse (an S2 that is not
// positive definite ends the run).
void estimate_S2I(const L2Unit* units, Matrix S2, Matrix S2I);
