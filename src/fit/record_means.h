// The means of records under a finished fit (mlfs_fit_predict): the fixed
// part d'beta + z'(W gamma) of each outcome and, at level 1, the unit's
// conditional deviations uhat on top.
#pragma once

#include <vector>

#include "data/array_input.h"
#include "data/unit_store.h"
#include "profile/design_column.h"

namespace mlfs {

// Where a kind's numbers lie: its counts, the first rows of its fixed block
// and of its block of coefficient means in alpha, the first row of its block
// of uhat, and the k columns of its design (row: the coefficient, outcome
// by outcome; src: the element of X2), in the order of alpha.
struct MeanLayout {
    int nY = 0, nZ = 0, nD = 0, p2 = 1, d2 = 0;
    int fixed_row = 0, xbeta_row = 0, block = 0, k = 0;
    const DesignColumn* cols = nullptr;
};

template <class D, class K>
MeanLayout mean_layout(const D& dm, const K kind) {
    MeanLayout m;
    m.nY = kind.nY, m.nZ = kind.nZ, m.nD = kind.nD, m.p2 = dm.p2, m.d2 = dm.d2;
    m.fixed_row = kind.fixed_row, m.xbeta_row = kind.xbeta_row, m.block = kind.block;
    m.k = kind.k;
    m.cols = kind.cols;
    return m;
}

// The units the records name: their IDs and rows of X2 = (1, w1, ...), p2
// each; `name` is the table's in messages.
struct MeanUnits {
    const char* name = "level-2 units";
    std::vector<int> id;
    std::vector<double> X2;
};

// The units of a table (n IDs and n x (p2 - 1) covariates w, row by row),
// and a fit's own units (of its store).
MeanUnits units_of_table(int p2, int n, const int* id, const double* w, const char* name);
MeanUnits units_of_store(int p2, const UnitStore& store, const char* name);

// The units' deviations of a fit: J IDs and uhat, d2 per unit.
struct UnitDeviations {
    int J = 0;
    const int* id = nullptr;
    const double* uhat = nullptr;
};

// The n x nY means of the records `rec` (id, z, d; y is not read) of the
// table `table`, row by row, into out; offset NULL or n numbers added to
// every outcome. dev NULL: level 0; else level 1, with no deviation for an
// ID that dev does not hold. Throws an input Fault naming the table, the
// row (from 1) and the ID for a record whose ID is not among the units, a
// repeated ID of the units, or a covariate or offset that is not finite.
//
// The order of the sums, fixed (that of a column-by-column matrix-vector
// product over the design): per record and outcome, s = sum over d in
// column order of d_d alpha_d, from 0; eta = offset + s; then for each
// coefficient c in order (c 0 the intercept, z 1), eta = eta + z_c (m_c +
// u_c), m_c the sum over its design's terms in alpha order of X2_t alpha_t,
// from 0, and u_c its deviation (0 at level 0).
void record_means(const MeanLayout& m, const double* alpha, const char* table,
                  const Level1Arrays& rec, const double* offset, const MeanUnits& units,
                  const UnitDeviations* dev, double* out);

}  // namespace mlfs
