#include "data/result_files.h"

#include <cstdio>

#include "data/outcome_masks.h"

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

// The lines of a unit's records with an observed outcome: the ID, the
// record's nY outcomes, its nY residuals ro (0 at a missing outcome of the
// general model; the first model has one outcome per record).
template <class K>
void append_record_lines(const K kd, const std::vector<double>& records, int id, int first,
                         int nval, const std::vector<double>& ro, std::string& out) {
    const size_t nY = static_cast<size_t>(kd.nY);
    for (int r = first; r < first + nval; ++r) {
        append_id(out, id);
        const double* y = records.data() + static_cast<size_t>(r) * kd.stride;
        for (size_t k = 0; k < nY; ++k) append_number(out, y[k]);
        for (size_t k = 0; k < nY; ++k) append_number(out, ro[static_cast<size_t>(r) * nY + k]);
        out += '\n';
    }
}

}  // namespace

void append_l2res_line(const Dims& dm, const UnitStore& store, size_t u, const double* uhat_u, std::string& out) {
    const UnitData& unit = store.units[u];
    append_id(out, unit.id);
    // Every level-2 outcome (none when nY2 is 0).
    for (int k = 0; k < dm.nY2; ++k) append_number(out, unit_outcome(dm, store, u, k));
    for (int i = 0; i < dm.d2; ++i) append_number(out, uhat_u[i]);
    out += '\n';
}

void append_l1res_lines(const Dims& dm, const UnitStore& store, size_t u, const std::vector<double>& roR,
                        const std::vector<double>& roC, std::string& outR, std::string& outC) {
    const UnitData& unit = store.units[u];
    append_record_lines(dm.R, store.recR, unit.id, unit.firstR, unit.n1Rval, roR, outR);
    append_record_lines(dm.C, store.recC, unit.id, unit.firstC, unit.n1Cval, roC, outC);
}

}  // namespace mlfs
