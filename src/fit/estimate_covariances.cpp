#include "fit/estimate_covariances.h"

#include "cluster/cholesky_scale.h"
#include "cluster/theta.h"
#include "fit/unit_view_adapter.h"
#include "matrix/fault.h"
#include "update/general_information.h"
#include "update/observed_information.h"

namespace mlfs {

namespace {

// The first model's sums at the estimates.
std::string standard_sums(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                          InformationSums& sums) {
    InformationPoint pt;
    const char* why =
        prepare_information_point(dm, ps.alpha[0], ps.v2[0], ps.sgRR[0][0], ps.sgCC[0][0], pt);
    if (why != nullptr) return std::string("at the final estimates ") + why;
    int bad_id = 0;
    if (sum_unit_information(dm, store, pt, sums, &bad_id) != nullptr)
        return "at the final estimates the matrix Del of level-2 unit " + std::to_string(bad_id) +
               " is not positive definite";
    return "";
}

}  // namespace

std::string estimate_covariances(const Dims& dm, const UnitStore& store, const ParameterSet& ps,
                                 std::vector<double>& observed, std::vector<double>& robust) {
    observed.clear();
    robust.clear();
    // At a v2 of lower rank (the rule of cluster/cholesky_scale.h) the
    // maximum lies on the boundary: on the Cholesky scale the information is
    // singular there, and the inverse on the covariance scale is no
    // covariance of the estimates. None is formed, whichever loop ran.
    const std::vector<double> theta = estimates_theta(dm, ps);
    const int rank = covariance_rank(theta.data() + dm.nalpha, dm.d2);
    if (rank >= 0 && rank < dm.d2)
        return format_message("v2 has rank %d of %d at the final estimates (a maximum on the boundary, where "
                              "the observed information gives no standard errors)",
                              rank, static_cast<int>(dm.d2));
    const int npar = dm.npar;
    InformationSums sums = new_information_sums(npar);
    const std::string why = dm.general ? general_information_at(dm, store, ps, sums)
                                       : standard_sums(dm, store, ps, sums);
    if (!why.empty()) return why;
    const int row = information_covariances(npar, sums, observed, robust);
    if (row < 0) return "";
    observed.clear();
    robust.clear();
    return "the negative Hessian of the log-likelihood at the final estimates is not positive "
           "definite (its factor fails at parameter " +
           std::to_string(row) + " of 0 to " + std::to_string(npar - 1) +
           "; a boundary fit or a parameter that the data do not determine)";
}

}  // namespace mlfs
