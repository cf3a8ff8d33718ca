// One scoring step for each block of alpha from its value at the start of
// the pass: old block + (information)^-1 (score), summed over the units.
#pragma once

#include "matrix/matrix.h"
#include "reference/records.h"

using namespace mlfs;

void estimate_alpR(const L2Unit* units, Matrix alpha, Matrix oldalpha, Matrix sgRRI);
void estimate_alpC(const L2Unit* units, Matrix alpha, Matrix oldalpha, Matrix sgCCI);
void estimate_alp2(const L2Unit* units, Matrix alpha, Matrix oldalpha, Matrix v2I);
