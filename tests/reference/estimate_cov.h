#pragma once

#include "matrix/matrix.h"
#include "reference/records.h"

using namespace mlfs;

// New v2, sgRR and sgCC: averages of the units' Euu over J and of the
// records' Eee over NR and NC (every record counts, observed or not).
void estimate_cov(const L2Unit* units, Matrix sgRR, Matrix sgCC, Matrix v2);
