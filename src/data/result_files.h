// The per-unit result files of the last pass: "l2res.out" (ID, Y2, uhat) and
// "l1Rres.out" / "l1Cres.out" (ID, yo, ro of every observed record).
#pragma once

#include <vector>

#include "data/unit_store.h"

// The files from the store, with uhat of every unit (d2 each, list
// order) and ro of every record of each kind (store order).
void write_l2res(const UnitStore& store, const std::vector<double>& uhat);
void write_l1res(const UnitStore& store, const std::vector<double>& roR,
                 const std::vector<double>& roC);
