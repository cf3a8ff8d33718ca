#include "fit/fixed_covariance.h"

#include <cstddef>

#include "cluster/general_hessian.h"
#include "fit/estimate_covariances.h"
#include "matrix/fault.h"
#include "matrix/quiet_cholesky.h"
#include "update/general_information.h"

namespace mlfs {

namespace {

// The sums at a v2 that is not positive definite (a fit on the boundary):
// the closed-form Hessians of the units' dense covariances, which need S =
// A v2 A' + E positive definite only, not v2.
void boundary_sums(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                   InformationSums& sums) {
    const int d2 = dm.d2, nR = dm.R.nY, nC = dm.C.nY;
    const GeneralPoint pt{std::vector<double>(ps.alpha[0], ps.alpha[0] + dm.nalpha),
                          std::vector<double>(ps.v2[0], ps.v2[0] + d2 * d2),
                          {std::vector<double>(ps.sgRR[0], ps.sgRR[0] + nR * nR),
                           std::vector<double>(ps.sgCC[0], ps.sgCC[0] + nC * nC)}};
    const long bad = sum_general_information(dm, store, pt, sums);
    if (bad >= 0)
        fail(FaultKind::numeric, "at the final estimates the covariance of level-2 unit " +
                                     std::to_string(store.units[static_cast<size_t>(bad)].id) +
                                     " is not positive definite");
}

}  // namespace

void fixed_covariance(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                      std::vector<double>& out) {
    const int npar = dm.npar, nalpha = dm.nalpha, d2 = dm.d2;
    InformationSums sums = new_information_sums(npar);
    // The observed information's own sums where they can be formed (v2
    // positive definite), so that this block is theirs to the bit.
    std::vector<double> v2I(static_cast<std::size_t>(d2) * d2);
    if (quiet_pd_inverse(ps.v2[0], v2I.data(), d2) < 0)
        information_sums_at(dm, store, ps, sums);
    else
        boundary_sums(dm, store, ps, sums);
    // alpha leads the parameters, so its block is the leading one of the
    // summed Hessians (their upper triangle), negated and mirrored.
    const std::size_t na = static_cast<std::size_t>(nalpha);
    std::vector<double> J(na * na);
    for (int i = 0; i < nalpha; ++i)
        for (int j = 0; j < nalpha; ++j) {
            const int a = i <= j ? i : j, b = i <= j ? j : i;
            J[i * na + j] = -sums.H[static_cast<std::size_t>(a) * npar + b];
        }
    out.assign(na * na, 0.0);
    const int row = quiet_pd_inverse(J.data(), out.data(), nalpha);
    if (row < 0) return;
    out.clear();
    fail(FaultKind::numeric,
         "the information of the fixed effects at the final estimates is not positive definite "
         "(its factor fails at fixed effect " +
           std::to_string(row) + " of 0 to " + std::to_string(nalpha - 1) +
           "; a fixed effect that the data do not determine)");
}

}  // namespace mlfs
