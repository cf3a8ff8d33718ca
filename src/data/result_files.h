// The per-unit result files of the last pass: "l2res.out" (ID, Y2, uhat) and
// "l1Rres.out" / "l1Cres.out" (ID, yo, ro of every observed record).
#pragma once

#include "data/records.h"

void write_l2res(L2Unit* head);
void write_l1res(L2Unit* head);
