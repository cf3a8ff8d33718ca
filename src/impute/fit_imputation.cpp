/*
 * Draws one imputation from a finished fit and hands it back in input order. It first settles
 * which covariance the parameter draws use, then plans, draws in store order and scatters the rows
 * into the caller's arrays. The kept covariance is the only state it carries from one call to the
 * next.
 */
#include "impute/fit_imputation.h"

#include <algorithm>

#include "cluster/theta.h"
#include "matrix/fault.h"

namespace mlfs {

namespace {

// Rows of `width` numbers from store order (row i of `from`) to input order
// (row input[i] of `to`).
void to_input_order(const std::vector<int>& input, const double* from, size_t width, double* to) {
    // With input = {2, 0, 1} and width 2, store row 0 lands at to + 4.
    for (size_t i = 0; i < input.size(); ++i)
        std::copy_n(from + i * width, width, to + static_cast<size_t>(input[i]) * width);
}

}  // namespace

void impute_fit(FitState& fit, const FitResults& results, bool results_have_covariances,
                ImputationCovariance& kept, ImputeMethod method, uint64_t seed, uint32_t m,
                double* theta, double* y2, double* y_R, double* y_C) {
    const Dims& dm = fit.dm;
    const ParameterSet& ps = fit.ps;
    const UnitStore& store = fit.store;
    const bool proper = method == ImputeMethod::proper;
    // Fixed imputations keep these defaults, and the plan does not read the covariance for them.
    const std::vector<double>* cov = &results.observed;
    const std::optional<Fault>* why = &results.se_failure;
    if (proper && !results_have_covariances) {
        if (!kept.formed) {
            std::vector<double> robust;
            kept.failure = fit_covariances(fit, kept.cov, robust);
            // Set even when a failure was returned, so later calls report that failure without
            // forming the covariance again.
            kept.formed = true;
        }
        cov = &kept.cov;
        why = &kept.failure;
    }
    if (proper && *why)
        fail(FaultKind::numeric,
             "proper imputations draw the parameters from the observed information, but " + (*why)->message);
    ImputationPlan plan;
    plan_imputations(dm, store, fit.pool(), method, seed,
                     pack_theta(dm, ps.alpha[0], ps.v2[0], ps.sgRR[0], dm.C.nY > 0 ? ps.sgCC[0] : nullptr),
                     *cov, plan);
    // A new object holds no store's outcomes yet, so the draw fills in the observed values as well
    // as the missing ones.
    Imputation imp;
    impute(dm, store, plan, m, fit.pool(), imp);
    if (theta != nullptr) std::copy(imp.theta.begin(), imp.theta.end(), theta);
    if (y2 != nullptr) to_input_order(store.unit_input, imp.y2.data(), static_cast<size_t>(dm.nY2), y2);
    if (y_R != nullptr && dm.R.nY > 0)
        to_input_order(store.recR_input, imp.yR.data(), static_cast<size_t>(dm.R.nY), y_R);
    if (y_C != nullptr && dm.C.nY > 0)
        to_input_order(store.recC_input, imp.yC.data(), static_cast<size_t>(dm.C.nY), y_C);
}

}  // namespace mlfs
