/*
 * Formats the result lines of one unit and appends them to the caller's strings; no file is
 * touched. The level-1 loops cover just the first n1Rval or n1Cval records of a unit, which relies
 * on the store placing observed records before missing ones. Residuals are looked up by store
 * position, so their arrays must span all records of the kind.
 */
#include "data/result_files.h"

#include <cstdio>

namespace mlfs {

namespace {

void append_id(std::string& out, int id) {
    // Enough for a 32-bit int: "-2147483648 " takes 12 characters and the terminator.
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%d ", id);
    out.append(buf, static_cast<size_t>(n));
}

void append_number(std::string& out, double x) {
    char buf[512];  // "%15.10f " of the largest double is 321 characters
    // Pads to 15 characters and adds a space: 1.5 becomes three spaces, "1.5000000000" and the
    // closing space.
    const int n = std::snprintf(buf, sizeof buf, "%15.10f ", x);
    out.append(buf, static_cast<size_t>(n));
}

// The general model's lines of a unit's records with an observed outcome:
// the ID, the record's nY outcomes, its nY residuals ro (0 at a missing
// outcome).
template <class K>
void append_general_lines(const K kd, const std::vector<double>& records, int id, int first,
                          int nval, const std::vector<double>& ro, std::string& out) {
    const size_t nY = static_cast<size_t>(kd.nY);
    for (int r = first; r < first + nval; ++r) {
        append_id(out, id);
        // Records are stride numbers apart with the outcomes first: r = 3 with stride 5 starts at
        // entry 15.
        const double* y = records.data() + static_cast<size_t>(r) * kd.stride;
        for (size_t k = 0; k < nY; ++k) append_number(out, y[k]);
        // Residuals are packed nY per record, without covariates: r = 3 with nY = 2 reads entries
        // 6 and 7.
        for (size_t k = 0; k < nY; ++k) append_number(out, ro[static_cast<size_t>(r) * nY + k]);
        out += '\n';
    }
}

}  // namespace

void append_l2res_line(const Dims& dm, const UnitStore& store, size_t u, const double* uhat_u, std::string& out) {
    const UnitData& unit = store.units[u];
    append_id(out, unit.id);
    if (dm.general) {
        // Every level-2 outcome (none when nY2 is 0).
        for (int k = 0; k < dm.nY2; ++k) append_number(out, store.Y2s[u * static_cast<size_t>(dm.nY2) + k]);
    } else {
        append_number(out, unit.Y2);
    }
    // The means follow the outcomes on the same line, so the number of columns depends on the
    // model's dimensions.
    for (int i = 0; i < dm.d2; ++i) append_number(out, uhat_u[i]);
    out += '\n';
}

void append_l1res_lines(const Dims& dm, const UnitStore& store, size_t u, const std::vector<double>& roR,
                        const std::vector<double>& roC, std::string& outR, std::string& outC) {
    const UnitData& unit = store.units[u];
    if (dm.general) {
        append_general_lines(dm.R, store.recR, unit.id, unit.firstR, unit.n1Rval, roR, outR);
        append_general_lines(dm.C, store.recC, unit.id, unit.firstC, unit.n1Cval, roC, outC);
        return;
    }
    // With firstR = 4, n1R = 5 and n1Rval = 3 this visits positions 4 to 6 and skips the missing 7
    // and 8.
    for (int r = unit.firstR; r < unit.firstR + unit.n1Rval; ++r) {
        append_id(outR, unit.id);
        append_number(outR, record_at(store.recR.data(), dm.R, r)[0]);
        // One outcome per record here, so the store position is itself the residual's index.
        append_number(outR, roR[static_cast<size_t>(r)]);
        outR += '\n';
    }
    for (int c = unit.firstC; c < unit.firstC + unit.n1Cval; ++c) {
        append_id(outC, unit.id);
        append_number(outC, record_at(store.recC.data(), dm.C, c)[0]);
        append_number(outC, roC[static_cast<size_t>(c)]);
        outC += '\n';
    }
}

}  // namespace mlfs
