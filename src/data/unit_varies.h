// Which columns of a model matrix vary within the units: the test by
// which a front end tells the units' columns (one value per unit, level-2
// covariates) from the records' own.
#pragma once

namespace mlfs {

// The first row r (from 0) whose unit holds a code outside 0 .. units-1,
// or -1 when every code is in range.
int first_bad_unit(int n, const int* unit, int units);

// X is n x p column by column (column j at X + j*n), unit[r] the code of
// row r's unit (0 .. units-1, checked by first_bad_unit). Writes varies[j]:
// the first row whose value differs from that of the first row of its
// unit, two NaNs equal and 0.0 equal to -0.0; -1 when column j is constant
// within every unit. O(n p) time, O(units) memory.
void unit_varies(int n, int p, const double* X, const int* unit, int units, int* varies);

}  // namespace mlfs
