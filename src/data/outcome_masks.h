// Which outcomes of the store are observed, the same for the first model's
// store and the general one (bit k for outcome k), and where a record's
// outcomes lie. The first model keeps one outcome per unit and per record
// and marks observed records by their place among the unit's records.
#pragma once

#include <cstddef>

#include "data/unit_store.h"
#include "profile/dims.h"

namespace mlfs {

inline unsigned unit_mask(const Dims& dm, const UnitStore& store, size_t u) {
    if (dm.general) return store.mask2[u];
    return store.units[u].nval > 0 ? 1u : 0u;
}

// Level-2 outcome k of unit u (MISSING_VALUE when missing).
inline double unit_outcome(const Dims& dm, const UnitStore& store, size_t u, int k) {
    if (dm.general) return store.Y2s[u * static_cast<size_t>(dm.nY2) + k];
    return store.units[u].Y2;
}

// The record at store position s of kind t, the r-th of its unit.
inline unsigned record_mask(const Dims& dm, const UnitStore& store, int t, size_t s,
                            const UnitData& unit, int r) {
    if (dm.general) return t == 0 ? store.maskR[s] : store.maskC[s];
    return r < (t == 0 ? unit.n1Rval : unit.n1Cval) ? 1u : 0u;
}

// The numbers before a record's z-covariates: its outcomes.
template <class K>
inline int outcome_width(const K kind) {
    return kind.stride - kind.nZ - kind.nD;
}

}  // namespace mlfs
