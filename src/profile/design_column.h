// One column of a level-2 design (XbetaR, XbetaC, the level-2 outcome's
// block, or the block-diagonal Xbeta2): it holds exactly one entry that is
// not a structural zero, in a known row, equal to an element of X2 (X2[0]
// is the constant 1). Products with the designs read these columns instead
// of the mostly-zero matrices.
#pragma once

namespace mlfs {

struct DesignColumn {
    int row;  // the row of the entry
    int src;  // the element of X2 it equals
};

// The values of the designed entries of a unit: x[j] of the n columns
// `cols` (a pointer or a vector), from the unit's X2.
template <class Cols, class N>
inline void column_values(const Cols& cols, N n, const double* X2, double* x) {
    for (int j = 0; j < n; ++j) x[j] = X2[cols[j].src];
}

}  // namespace mlfs
