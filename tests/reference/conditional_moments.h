// The moments of one unit's level-2 vector u and of its records' level-1
// errors given the unit's observed values, under the working values of the
// pass. The steps run in the order declared; each reads what the earlier
// ones wrote into the unit.
#pragma once

#include "reference/records.h"

using namespace mlfs;

// eo, eot of every observed record and r2o: observed values minus the fixed part.
void compute_residuals(L2Unit* L, const double* oldalpha);
// Om11, Om12, Om21, Om22 (v2 conditioned on the observed level-2 outcome) and
// Om11I; an Om11 that is not positive definite ends the run. Returns 1.
int get_Om(L2Unit* L, const double* v211, const double* v212, const double* v221,
           const double* v222);
// mu = [v212; v222] St svInv r2o, zero when the level-2 outcome is missing.
void get_mu(L2Unit* L, const double* v212, const double* v222);
// ZVZ: block-diagonal sum of Zot svInv Zo over the observed records.
void accumulate_ZVZ(L2Unit* L);
// ZVe: blockwise sum of Zot svInv eo.
void accumulate_ZVe(L2Unit* L);
// Del = ZVZ + Om11I and Vb = its inverse; a Del that is not positive definite ends the run.
void get_Vb(L2Unit* L);
// Gb, Vu12, Vu21, Vu22 and Vu.
void get_Vu(L2Unit* L);
// uhat: bhat = Vb (ZVe + Om11I mub), e2hat = mu2 + Om21 Om11I (bhat - mub).
void get_uhat(L2Unit* L);
// Euu = uhat uhat' + Vu.
void get_Euu(L2Unit* L);
// ro and ehat of every record.
void get_ehat(L2Unit* L);
// Ve of every record.
void get_Ve(L2Unit* L, const double* oldsgRR, const double* oldsgCC);
// Eee = ehat ehat' + Ve of every record.
void get_Eee(L2Unit* L);
