/*
 * Computes predicted means, one number per record and outcome, from a coefficient vector and the
 * design rows of the units that the records name. The two units_of_ functions flatten a table or a
 * store into the same MeanUnits, so record_means need not know where the units came from. It
 * indexes those units by ID, finds each coefficient's slice of the design with row_starts, then
 * checks and computes one record at a time. Bad input ends the run through fail_table_row.
 */
#include "fit/record_means.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "data/id_index.h"
#include "data/table_checks.h"
#include "matrix/fault.h"

namespace mlfs {

namespace {

// Maps each ID to its position in the list. With unique set, a repeated ID is a fault that names
// both rows, counted from 1; without it a repeat passes silently.
IdIndex index_of(const int* id, int n, const char* table, bool unique) {
    IdIndex by_id;
    for (int i = 0; i < n; ++i)
        if (!by_id.insert(id[i], i) && unique)
            fail_table_row(table, i, id[i],
                           format_message("the ID is also that of row %d", by_id.find(id[i]) + 1));
    return by_id;
}

// Where the design of each coefficient row (outcome by outcome) starts among
// the kind's columns, and one past the last: row r takes the columns
// [starts[r], starts[r + 1]).
std::vector<int> row_starts(const MeanLayout& m) {
    const int rows = m.nY * (1 + m.nZ);
    std::vector<int> starts(static_cast<size_t>(rows) + 1, m.k);
    // Going down, the last write for a row is its lowest column, so the columns must be grouped by
    // ascending row. With three rows and columns of rows 0, 0, 2, starts is 0, 3, 2, 3 here; the
    // next loop turns the untouched 3 into 2, giving row 1 the empty range [2, 2).
    for (int i = m.k - 1; i >= 0; --i) starts[static_cast<size_t>(m.cols[i].row)] = i;
    for (int r = rows - 1; r >= 0; --r)  // a row without columns: a mean of 0
        if (starts[static_cast<size_t>(r)] > starts[static_cast<size_t>(r) + 1])
            starts[static_cast<size_t>(r)] = starts[static_cast<size_t>(r) + 1];
    return starts;
}

}  // namespace

MeanUnits units_of_table(int p2, int n, const int* id, const double* w, const char* name) {
    need_table_array(id, n, 1, name, "IDs");
    need_table_array(w, n, p2 - 1, name, "covariates w");
    MeanUnits mu;
    mu.name = name;
    mu.id.assign(id, id + n);
    mu.X2.reserve(static_cast<size_t>(n) * static_cast<size_t>(p2));
    for (int u = 0; u < n; ++u) {
        mu.X2.push_back(1.0);
        // w holds p2 - 1 numbers per unit, since the leading 1 is not in the table; with p2 = 1
        // the row is that 1 alone.
        for (int j = 0; j < p2 - 1; ++j) mu.X2.push_back(w[static_cast<size_t>(u) * (p2 - 1) + j]);
    }
    return mu;
}

MeanUnits units_of_store(int p2, const UnitStore& store, const char* name) {
    MeanUnits mu;
    mu.name = name;
    mu.id.reserve(store.units.size());
    mu.X2.reserve(store.units.size() * static_cast<size_t>(p2));
    for (const UnitData& u : store.units) {
        mu.id.push_back(u.id);
        // A store's row is copied whole, its p2 elements already counting the intercept.
        for (int j = 0; j < p2; ++j) mu.X2.push_back(u.X2[j]);
    }
    return mu;
}

void record_means(const MeanLayout& m, const double* alpha, const char* table,
                  const Level1Arrays& rec, const double* offset, const MeanUnits& units,
                  const UnitDeviations* dev, double* out) {
    need_table_array(rec.id, rec.n, 1, table, "IDs");
    need_table_array(rec.z, rec.n, m.nZ, table, "covariates z");
    need_table_array(rec.d, rec.n, m.nD, table, "covariates d");
    const int nunits = static_cast<int>(units.id.size());
    const IdIndex unit_at = index_of(units.id.data(), nunits, units.name, true);
    // The check starts one element in, past the intercept's 1, and covers every unit, also those
    // that no record names.
    for (int u = 0; u < nunits; ++u)
        check_finite_covariates(units.X2.data() + static_cast<size_t>(u) * m.p2 + 1, m.p2 - 1,
                                units.name, u, units.id[static_cast<size_t>(u)], "covariate w");
    IdIndex held;
    // Left empty at level 0, where it is never searched.
    if (dev != nullptr) held = index_of(dev->id, dev->J, "fit's units", false);
    const int q = 1 + m.nZ;
    const std::vector<int> first = row_starts(m);
    // Each record is checked just before its means are written, so after a fault the rows of
    // earlier records in out are already filled.
    for (int i = 0; i < rec.n; ++i) {
        const int id = rec.id[i];
        const double* z = rec.z + static_cast<size_t>(i) * m.nZ;
        const double* d = rec.d + static_cast<size_t>(i) * m.nD;
        check_finite_covariates(z, m.nZ, table, i, id, "covariate z");
        check_finite_covariates(d, m.nD, table, i, id, "covariate d");
        const double off = offset == nullptr ? 0.0 : offset[i];
        if (!std::isfinite(off))
            fail_table_row(table, i, id, format_message("the offset is %f, not a finite number", off));
        const int u = unit_at.find(id);
        if (u < 0)
            fail_table_row(table, i, id,
                           std::string("no unit of the ") + units.name +
                               " has this ID: give the units that the records name");
        const double* X2 = units.X2.data() + static_cast<size_t>(u) * m.p2;
        const int h = dev != nullptr ? held.find(id) : -1;
        // A null uhat stands both for level 0 and for a unit without deviations; otherwise it
        // points at this kind's block within the unit's d2 numbers.
        const double* uhat = h < 0 ? nullptr : dev->uhat + static_cast<size_t>(h) * m.d2 + m.block;
        for (int j = 0; j < m.nY; ++j) {
            const double* a = alpha + m.fixed_row + j * m.nD;
            double s = 0.0;
            for (int t = 0; t < m.nD; ++t) s += d[t] * a[t];
            double eta = off + s;
            for (int c = 0; c < q; ++c) {
                // The same row number picks the design slice and the deviation. With nZ = 1, q is
                // 2, and the z coefficient of the second outcome (j = 1, c = 1) is row 3.
                const int row = j * q + c;
                double mean = 0.0;
                for (int t = first[static_cast<size_t>(row)]; t < first[static_cast<size_t>(row) + 1];
                     ++t)
                    mean += X2[m.cols[t].src] * alpha[m.xbeta_row + t];
                const double dev_c = uhat == nullptr ? 0.0 : uhat[row];
                const double zc = c == 0 ? 1.0 : z[c - 1];
                eta = eta + zc * (mean + dev_c);
            }
            out[static_cast<size_t>(i) * m.nY + j] = eta;
        }
    }
}

}  // namespace mlfs
