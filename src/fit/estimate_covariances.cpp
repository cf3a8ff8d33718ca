#include "fit/estimate_covariances.h"

#include "cluster/cholesky_scale.h"
#include "cluster/theta.h"
#include "fit/unit_view_adapter.h"
#include "matrix/fault.h"
#include "update/general_information.h"

namespace mlfs {

namespace {

// The first model's sums at the estimates.
void standard_sums(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                   InformationSums& sums) {
    InformationPoint pt;
    try {
        prepare_information_point(dm, ps.alpha[0], ps.v2[0], ps.sgRR[0][0], ps.sgCC[0][0], pt);
    } catch (const Fault& f) {
        fail(FaultKind::numeric, "at the final estimates " + f.message);
    }
    const long bad = sum_unit_information(dm, store, pt, sums);
    if (bad >= 0)
        fail(FaultKind::numeric, "at the final estimates the matrix Del of level-2 unit " +
                                     std::to_string(store.units[static_cast<size_t>(bad)].id) +
                                     " is not positive definite");
}

}  // namespace

void information_sums_at(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                         InformationSums& sums) {
    // The first model's per-unit information (scalar level-1 variances) and
    // the general model's compute the same sums in different orders: each
    // is kept for the bytes of its covariances.
    if (dm.general)
        general_information_at(dm, store, ps, sums);
    else
        standard_sums(dm, store, ps, sums);
}

std::vector<double> alpha_information(const Dims& dm, const InformationSums& sums) {
    // alpha leads the parameters, so its block is the leading one of the
    // summed Hessians (their upper triangle), negated and mirrored.
    const int npar = dm.npar, nalpha = dm.nalpha;
    const std::size_t na = static_cast<std::size_t>(nalpha);
    std::vector<double> J(na * na);
    for (int i = 0; i < nalpha; ++i)
        for (int j = 0; j < nalpha; ++j) {
            const int a = i <= j ? i : j, b = i <= j ? j : i;
            J[i * na + j] = -sums.H[static_cast<std::size_t>(a) * npar + b];
        }
    return J;
}

void estimate_covariances(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                          std::vector<double>& observed, std::vector<double>& robust,
                          std::vector<double>* alpha_info) {
    observed.clear();
    robust.clear();
    if (alpha_info != nullptr) alpha_info->clear();
    // At a v2 of lower rank (the rule of cluster/cholesky_scale.h) the
    // maximum lies on the boundary: on the Cholesky scale the information is
    // singular there, and the inverse on the covariance scale is no
    // covariance of the estimates. None is formed, whichever loop ran.
    const std::vector<double> theta = estimates_theta(dm, ps);
    const int rank = covariance_rank(theta.data() + dm.nalpha, dm.d2);
    if (rank >= 0 && rank < dm.d2)
        fail(FaultKind::numeric,
             format_message("v2 has rank %d of %d at the final estimates (a maximum on the boundary, where "
                              "the observed information gives no standard errors)",
                              rank, static_cast<int>(dm.d2)));
    const int npar = dm.npar;
    InformationSums sums = new_information_sums(npar);
    information_sums_at(dm, store, ps, sums);
    if (alpha_info != nullptr) *alpha_info = alpha_information(dm, sums);
    const int row = information_covariances(npar, sums, observed, robust);
    if (row < 0) return;
    observed.clear();
    robust.clear();
    fail(FaultKind::numeric,
         "the negative Hessian of the log-likelihood at the final estimates is not positive "
           "definite (its factor fails at parameter " +
           std::to_string(row) + " of 0 to " + std::to_string(npar - 1) +
           "; a boundary fit or a parameter that the data do not determine)");
}

}  // namespace mlfs
