#include "fit/unit_view_adapter.h"

#include <array>
#include <cstddef>
#include <vector>

#include "data/design_columns.h"

namespace {

// A unit's observed records of a kind are its first nval records.
template <class K>
void observed_records(const std::vector<RecordData<K>>& records, int first, int nval,
                      std::vector<double>& Z, std::vector<ObservedRecord>& out) {
    Z.resize(static_cast<std::size_t>(nval) * K::q);
    for (int r = 0; r < nval; ++r) {
        const RecordData<K>& rec = records[static_cast<std::size_t>(first + r)];
        double* z = Z.data() + static_cast<std::size_t>(r) * K::q;
        z[0] = 1.0;
        for (int j = 0; j < K::nZ; ++j) z[1 + j] = rec.z[j];
    }
    out.clear();
    for (int r = 0; r < nval; ++r) {
        const RecordData<K>& rec = records[static_cast<std::size_t>(first + r)];
        out.push_back({rec.y, Z.data() + static_cast<std::size_t>(r) * K::q, rec.d.data()});
    }
}

// The design M (rows x N, row-major) from the column table: one entry per
// column, the rest zero.
template <std::size_t N>
void design(const std::array<DesignColumn, N>& cols, int rows, const double* X2, double* M) {
    for (int i = 0; i < rows * static_cast<int>(N); ++i) M[i] = 0.0;
    for (std::size_t j = 0; j < N; ++j)
        M[static_cast<std::size_t>(cols[j].row) * N + j] = cols[j].src < 0 ? 1.0 : X2[cols[j].src];
}

}  // namespace

UnitView fill_unit_view(const UnitStore& store, const UnitData& unit, UnitViewBuffer& buf) {
    observed_records(store.recR, unit.firstR, unit.n1Rval, buf.ZR, buf.R);
    observed_records(store.recC, unit.firstC, unit.n1Cval, buf.ZC, buf.C);
    design(kXbetaRColumns, qR, unit.X2.data(), buf.XbetaR);
    design(kXbetaCColumns, qC, unit.X2.data(), buf.XbetaC);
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

const char* sum_unit_information(const UnitStore& store, const InformationPoint& pt,
                                 InformationSums& sums, int* bad_id) {
    UnitViewBuffer buf;
    for (const UnitData& unit : store.units) {
        if (!add_unit_information(fill_unit_view(store, unit, buf), pt, sums)) {
            *bad_id = unit.id;
            return "the matrix Del of a unit is not positive definite";
        }
    }
    return nullptr;
}
