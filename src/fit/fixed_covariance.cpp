#include "fit/fixed_covariance.h"

#include <cstddef>

#include "fit/estimate_covariances.h"
#include "matrix/fault.h"
#include "matrix/quiet_cholesky.h"
#include "update/general_information.h"

namespace mlfs {

void fixed_covariance(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                      std::vector<double>& out) {
    const int npar = dm.npar;
    InformationSums sums = new_information_sums(npar);
    // The observed information's own sums where they can be formed (v2
    // positive definite), so that this block is theirs to the bit; else
    // (a fit on the boundary) the closed-form Hessians of the units' dense
    // covariances, which need S = A v2 A' + E positive definite only.
    try {
        information_sums_at(dm, store, ps, sums);
    } catch (const Fault& e) {
        if (e.kind != FaultKind::numeric) throw;
        sums = new_information_sums(npar);
        general_information_of_units(dm, store, ps, sums);
    }
    fixed_covariance_of(dm, alpha_information(dm, sums), out);
}

void fixed_covariance_of(const Dims& dm, const std::vector<double>& J, std::vector<double>& out) {
    const int nalpha = dm.nalpha;
    const std::size_t na = static_cast<std::size_t>(nalpha);
    std::vector<double> work = J;
    out.assign(na * na, 0.0);
    const int row = quiet_pd_inverse(work.data(), out.data(), nalpha);
    if (row < 0) return;
    out.clear();
    fail(FaultKind::numeric,
         "the information of the fixed effects at the final estimates is not positive definite "
         "(its factor fails at fixed effect " +
           std::to_string(row) + " of 0 to " + std::to_string(nalpha - 1) +
           "; a fixed effect that the data do not determine)");
}

}  // namespace mlfs
