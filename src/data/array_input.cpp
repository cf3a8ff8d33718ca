/*
 * Turns caller-held arrays into the store a fit reads, checking each row before its values go in.
 * Units come first: their rows are gathered in a raw list, then placed, and placing them yields
 * the index from ID to unit. Both kinds of level-1 records are then looked up in that index, so
 * this order cannot be swapped.
 */
#include "data/array_input.h"

#include <cmath>
#include <string>

#include "data/store_builder.h"
#include "data/table_checks.h"
#include "data/value_reader.h"
#include "matrix/fault.h"

namespace mlfs {

namespace {

// NaN is a missing outcome; any other value must be finite.
bool outcome(double y, const char* table, int row, int id, double& stored) {
    // NaN has to be tested first, because isfinite is false for it too and would turn a missing
    // outcome into a fault.
    if (std::isnan(y)) {
        stored = MISSING_VALUE;
        return false;
    }
    if (!std::isfinite(y)) fail_table_row(table, row, id, format_message("the outcome is %f, not a finite number or NaN for a missing value", y));
    stored = y;
    return true;
}

template <class D>
IdIndex add_units(const D& dm, const Level2Arrays& a, UnitStore& store) {
    const char* table = "level-2 units";
    if (a.n <= 0) fail(FaultKind::input, "\nNo level-2 units in the level-2 units!\n");
    need_table_array(a.id, a.n, 1, table, "IDs");
    need_table_array(a.y, a.n, dm.nY2, table, "outcomes");
    need_table_array(a.w, a.n, dm.nW2, table, "covariates w");
    // Maps IDs to table rows, only to catch repeats: with IDs 7, 9, 7 the third insert is refused
    // and the fault names row 1. Records use the index from place_units instead.
    IdIndex seen;
    RawUnits raw;
    raw.units.reserve(static_cast<size_t>(a.n));
    for (int i = 0; i < a.n; ++i) {
        const int id = a.id[i];
        if (!seen.insert(id, i))
            fail_table_row(table, i, id, format_message("the ID is also that of row %d", seen.find(id) + 1));
        UnitData u{};
        u.id = id;
        read_unit_outcomes(dm, raw, u, [&](int k, double& y) {
            return outcome(a.y[static_cast<size_t>(i) * dm.nY2 + k], table, i, id, y);
        });
        const double* w = a.w + static_cast<size_t>(i) * static_cast<size_t>(dm.nW2);
        check_finite_covariates(w, dm.nW2, table, i, id, "covariate w");
        double* row = add_unit(dm, raw, u);
        row[0] = 1.0;
        for (int j = 0; j < dm.nW2; ++j) row[1 + j] = w[j];
        // J counts up from its present value, so the store must arrive empty.
        store.J += 1;
    }
    return place_units(dm, raw, store);
}

template <class K>
void add_records(const K kind, bool general, const Level1Arrays& a, const char* table,
                 const IdIndex& by_id, UnitStore& store) {
    // A kind with n = 0 is accepted, unlike the units table: the loop is skipped and an empty set
    // is placed.
    need_table_array(a.id, a.n, 1, table, "IDs");
    need_table_array(a.y, a.n, kind.nY, table, "outcomes");
    need_table_array(a.z, a.n, kind.nZ, table, "covariates z");
    need_table_array(a.d, a.n, kind.nD, table, "covariates d");
    RawRecords raw(kind.stride);
    for (int i = 0; i < a.n; ++i) {
        const int id = a.id[i];
        const int unit = by_id.find(id);
        if (unit < 0) fail_table_row(table, i, id, "no level-2 unit has this ID");
        const double* z = a.z + static_cast<size_t>(i) * static_cast<size_t>(kind.nZ);
        const double* d = a.d + static_cast<size_t>(i) * static_cast<size_t>(kind.nD);
        check_finite_covariates(z, kind.nZ, table, i, id, "covariate z");
        check_finite_covariates(d, kind.nD, table, i, id, "covariate d");
        // Added as unobserved, since the outcomes are read and checked only below, where the flag
        // is set.
        double* r = raw.add(unit, false);
        if (general) {
            // The record's nY outcomes, then z and d.
            unsigned char mask = 0;
            // Bit k is set when outcome k is present: with three outcomes and the second NaN, the
            // mask is 1 + 4 = 5. One present outcome is enough for the record to count as
            // observed.
            for (int k = 0; k < kind.nY; ++k)
                if (outcome(a.y[static_cast<size_t>(i) * kind.nY + k], table, i, id, r[k]))
                    mask = static_cast<unsigned char>(mask | (1u << k));
            raw.set_observed(mask != 0);
            raw.set_mask(mask);
            for (int j = 0; j < kind.nZ; ++j) r[kind.nY + j] = z[j];
            for (int j = 0; j < kind.nD; ++j) r[kind.nY + kind.nZ + j] = d[j];
            continue;
        }
        // With a single outcome the row is y, z, d, and no mask is set.
        raw.set_observed(outcome(a.y[i], table, i, id, r[0]));
        for (int j = 0; j < kind.nZ; ++j) r[1 + j] = z[j];
        for (int j = 0; j < kind.nD; ++j) r[1 + kind.nZ + j] = d[j];
    }
    place_records(kind, raw, store);
}

}  // namespace

void store_from_arrays(UnitStore& store, const Dims& dm, const Level2Arrays& units,
                       const Level1Arrays& recordsR, const Level1Arrays& recordsC) {
    const IdIndex by_id = add_units(dm, units, store);
    add_records(dm.R, dm.general, recordsR, "kind-R records", by_id, store);
    // One kind of record: no kind-C table.
    if (dm.C.nY != 0)
        add_records(dm.C, dm.general, recordsC, "kind-C records", by_id, store);
}

}  // namespace mlfs
