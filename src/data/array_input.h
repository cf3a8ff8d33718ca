// The data of a fit from arrays in memory, as the front ends hold them: one
// table of level-2 units and one of the records of each kind, each row an
// ID, the outcomes (NaN when missing) and the covariates. The arrays are
// checked as the readers check the files, and the store is built as from
// the files in the same order, so the same numbers give the same fit.
#pragma once

#include "data/unit_store.h"

namespace mlfs {

// n rows; covariates row by row (n x the number of covariates).
struct Level2Arrays {
    int n = 0;
    const int* id = nullptr;
    const double* y = nullptr;  // the level-2 outcomes, n x nY2
    const double* w = nullptr;  // n x nW2
};
struct Level1Arrays {
    int n = 0;
    const int* id = nullptr;    // the level-2 ID of the record's unit
    const double* y = nullptr;  // n x nY
    const double* z = nullptr;  // n x nZ
    const double* d = nullptr;  // n x nD
};

// Fills the empty `store`. A fault names the table, the row (from 1) and
// the ID: no units, a repeated level-2 ID, a record of an unknown unit, a
// covariate or outcome that is infinite (or a NaN covariate), an array
// missing for a count above zero.
void store_from_arrays(UnitStore& store, const Dims& dm, const Level2Arrays& units,
                       const Level1Arrays& recordsR, const Level1Arrays& recordsC);

}  // namespace mlfs
