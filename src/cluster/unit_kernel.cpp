/*
 * Allocates the units' result arrays as one block and hands the per-unit computation to the
 * unit_steps routines. Each UnitOut holds bare pointers into that block, so another resize
 * invalidates them and drops earlier results.
 */
#include "cluster/unit_kernel.h"

#include <cstdint>

#include "cluster/unit_steps.h"
#include "profile/fixed_q_dims.h"

namespace mlfs {

void UnitOutStore::resize(const Dims& dm, size_t n) {
    // Sj, Euu and uhat of a unit, rounded up to whole cache lines.
    constexpr size_t kLine = 64 / sizeof(double);
    const size_t used = static_cast<size_t>(dm.npar + dm.d2 * dm.d2 + dm.d2);
    const size_t stride = (used + kLine - 1) / kLine * kLine;
    arrays_.reset(new double[n * stride + kLine]());
    double* base = arrays_.get();
    // An address 3 doubles past a line boundary moves on by 5; the outer remainder turns 8 into 0
    // when it is already aligned. The extra kLine doubles in the allocation cover this shift.
    base += (kLine - reinterpret_cast<std::uintptr_t>(base) / sizeof(double) % kLine) % kLine;
    out_.assign(n, UnitOut{});
    for (size_t u = 0; u < n; ++u) {
        double* a = base + u * stride;
        out_[u].Sj = a;
        out_[u].Euu = a + dm.npar;
        out_[u].uhat = a + dm.npar + dm.d2 * dm.d2;
    }
}

void xbeta2t_v2I_row(const Dims& dm, const double* x, const PassConstants& pc, int i,
                     double* row) {
    unit_steps::xbeta2t_v2I_row_of(dm, x, pc, i, row);
}

UnitStatus unit_pass_steps(const Dims& dm, const UnitData& u, const double* recR,
                           const double* recC, const PassConstants& pc, UnitOut& out,
                           RecordOut outR, RecordOut outC, double* failedDel) {
    return with_unit_dims(dm, [&](const auto& d) {
        return unit_steps::steps(d, u, recR, recC, pc, out, outR, outC, failedDel);
    });
}

}  // namespace mlfs
