/*
 * Expands the compact records of a unit into the dense rows and designs that the information
 * computation reads. fill_unit_view writes them into a buffer and returns a view that points into
 * it and into the store; sum_unit_information passes each view on to add_unit_information before
 * it fills the same buffer for the next unit.
 */
#include "fit/unit_view_adapter.h"

#include <array>
#include <cstddef>
#include <vector>

namespace mlfs {


namespace {

// A unit's observed records of a kind are its first nval records.
template <class K>
void observed_records(const K kd, const std::vector<double>& records, int first, int nval,
                      std::vector<double>& Z, std::vector<ObservedRecord>& out) {
    const int q = kd.q;
    // Z gets its final size before `out` takes addresses of its rows; a later resize could move
    // them and leave the records dangling.
    Z.resize(static_cast<std::size_t>(nval) * static_cast<std::size_t>(q));
    for (int r = 0; r < nval; ++r) {
        const double* rec = record_at(records.data(), kd, first + r);
        double* z = Z.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(q);
        // The intercept comes first, so a row takes 1 + nZ values and q must be at least that.
        z[0] = 1.0;
        for (int j = 0; j < kd.nZ; ++j) z[1 + j] = record_z(rec, kd)[j];
    }
    out.clear();
    for (int r = 0; r < nval; ++r) {
        const double* rec = record_at(records.data(), kd, first + r);
        out.push_back({rec[0], Z.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(q),
                       record_d(rec, kd)});
    }
}

// The kind's design Xbeta (q x k, row-major) from its columns: one entry
// per column, the rest zero.
template <class K>
void design(const K kd, const double* X2, double* M) {
    const int k = kd.k;
    for (int i = 0; i < kd.q * k; ++i) M[i] = 0.0;
    // A negative src marks a constant column. With k = 3, column 2 with row 1 and src 0 sets M[1 *
    // 3 + 2] = M[5] to X2[0].
    for (int j = 0; j < k; ++j)
        M[static_cast<std::size_t>(kd.cols[j].row) * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)] =
            kd.cols[j].src < 0 ? 1.0 : X2[kd.cols[j].src];
}

}  // namespace

UnitView fill_unit_view(const Dims& dm, const UnitStore& store, const UnitData& unit,
                        UnitViewBuffer& buf) {
    observed_records(dm.R, store.recR, unit.firstR, unit.n1Rval, buf.ZR, buf.R);
    observed_records(dm.C, store.recC, unit.firstC, unit.n1Cval, buf.ZC, buf.C);
    design(dm.R, unit.X2.data(), buf.XbetaR);
    design(dm.C, unit.X2.data(), buf.XbetaC);
    UnitView u;
    u.y2_observed = unit.nval > 0;
    u.Y2 = unit.Y2;
    u.X2 = unit.X2.data();
    u.XbetaR = buf.XbetaR;
    u.XbetaC = buf.XbetaC;
    u.R = buf.R.data();
    u.nR = static_cast<int>(buf.R.size());
    u.C = buf.C.data();
    u.nC = static_cast<int>(buf.C.size());
    return u;
}

long sum_unit_information(const Dims& dm, const UnitStore& store, const InformationPoint& pt,
                          InformationSums& sums) {
    UnitViewBuffer buf;
    // Stops at the first unit that fails; the units before it have already been added.
    for (size_t u = 0; u < store.units.size(); ++u)
        if (!add_unit_information(dm, fill_unit_view(dm, store, store.units[u], buf), pt, sums))
            return static_cast<long>(u);
    return -1;
}

}  // namespace mlfs
