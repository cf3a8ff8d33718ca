/*
 * Turns units kept as linked lists into flat UnitViews and adds their information to the caller's
 * sums. fill_unit_view copies the observed records into a buffer that is reused for each unit, so
 * a view is valid only until the next one is made from the same buffer. The walk stops at the
 * first unit that cannot be added.
 */
#include "driver/unit_view_adapter.h"

#include <vector>

namespace {

template <class K>
void observed_records(const L1Unit<K>* rec, std::vector<ObservedRecord>& out) {
    out.clear();
    for (; rec != nullptr; rec = rec->next)
        if (rec->nval > 0) out.push_back({rec->y[0], rec->Z, rec->D});
}

}  // namespace

UnitView fill_unit_view(const L2Unit* L, UnitViewBuffer& buf) {
    observed_records(L->headR, buf.R);
    observed_records(L->headC, buf.C);
    UnitView u;
    u.y2_observed = L->nval > 0;
    u.Y2 = L->Y2[0];
    u.X2 = L->X2;
    u.XbetaR = L->XbetaR;
    u.XbetaC = L->XbetaC;
    // Taken once the vector is complete, since push_back may move its elements.
    u.R = buf.R.data();
    u.nR = static_cast<int>(buf.R.size());
    u.C = buf.C.data();
    u.nC = static_cast<int>(buf.C.size());
    return u;
}

// Returns null when every unit was added, leaving *bad_id untouched, and otherwise a message with
// the failing unit's ID in *bad_id. The sums then cover only part of the list and are not usable
// as totals.
const char* sum_unit_information(const L2Unit* head, const InformationPoint& pt,
                                 InformationSums& sums, int* bad_id) {
    UnitViewBuffer buf;
    for (const L2Unit* L = head; L != nullptr; L = L->next) {
        if (!add_unit_information(fill_unit_view(L, buf), pt, sums)) {
            *bad_id = L->id;
            return "the matrix Del of a unit is not positive definite";
        }
    }
    return nullptr;
}
