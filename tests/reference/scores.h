// The unit's score vector Sj: the conditional expectation, given its
// observed data, of the complete-data score of every free parameter.
#pragma once

#include "reference/records.h"

using namespace mlfs;

// Adds the kind-R and kind-C fixed-block terms into Sj and writes its
// level-2 design block.
void score_alpha(L2Unit* L, const double* sgRRI, const double* sgCCI, const double* v2I);
// gv2 = v2I Euu v2I - v2I, folded onto the distinct elements of v2, halved.
void score_v2(L2Unit* L, const double* v2I);
// 0.5 (sgRRI (sum of Eee) sgRRI - n1R sgRRI), and the same for kind C.
void score_sgRR(L2Unit* L, const double* sgRRI);
void score_sgCC(L2Unit* L, const double* sgCCI);
