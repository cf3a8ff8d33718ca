/*
 * Copies the store's totals, then walks its units once for sums and maxima, which stay zero when
 * there are no units.
 */
#include "fit/count_units.h"

namespace mlfs {

UnitCounts count_units(const UnitStore& store) {
    UnitCounts c;
    c.J = store.J;
    c.NR = store.NR;
    c.NC = store.NC;
    for (const UnitData& u : store.units) {
        c.n1Rval += u.n1Rval;
        c.n1Cval += u.n1Cval;
        c.n2val += u.nval;
        if (u.n1R > c.maxn1R) c.maxn1R = u.n1R;
        if (u.n1C > c.maxn1C) c.maxn1C = u.n1C;
    }
    return c;
}

}  // namespace mlfs
