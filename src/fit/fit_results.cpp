/*
 * Turns the state of a finished fit into results and reorders them for the caller.
 * form_fit_results runs first and fills a FitResults: the moments, then on request the covariances
 * with the information of alpha. The other functions read that structure, so the reordering ones
 * need its moments in place. Units and records are stored in the store's own order, and the
 * store's index arrays give the input position of each.
 */
#include "fit/fit_results.h"

#include <algorithm>
#include <limits>

#include "data/outcome_masks.h"
#include "fit/estimate_covariances.h"
#include "fit/fixed_covariance.h"

namespace mlfs {

std::optional<Fault> fit_covariances(const FitState& fit, std::vector<double>& observed,
                                     std::vector<double>& robust, std::vector<double>* alpha_info) {
    try {
        estimate_covariances(fit.dm, fit.store, fit.ps, observed, robust, alpha_info);
    } catch (const Fault& e) {
        if (e.kind != FaultKind::numeric) throw;
        return e;
    }
    return std::nullopt;
}

void form_fit_results(FitState& fit, bool covariances, FitResults& results) {
    last_pass_moments(fit, results.uhat, results.roR, results.roC, &results.Vu);
    // Cleared before the early return, so a reused results keeps no covariances or failure from an
    // earlier call.
    results.observed.clear();
    results.robust.clear();
    results.se_failure.reset();
    results.alpha_info.clear();
    if (!covariances) return;
    // A failure can still leave alpha_info filled: the sums may form although the negative Hessian
    // has no Cholesky factor. fit_fixed_covariance then reuses them.
    results.se_failure = fit_covariances(fit, results.observed, results.robust, &results.alpha_info);
}

void fit_fixed_covariance(const FitState& fit, const FitResults& results, std::vector<double>& out) {
    if (!results.alpha_info.empty())
        fixed_covariance_of(fit.dm, results.alpha_info, out);
    else
        fixed_covariance(fit.dm, fit.store, fit.ps, out);
}

void units_in_input_order(const FitState& fit, const FitResults& results, int* id, double* uhat,
                          double* Vu) {
    const UnitStore& store = fit.store;
    const size_t d2 = static_cast<size_t>(fit.dm.d2);
    for (size_t u = 0; u < store.units.size(); ++u) {
        // With unit_input[0] = 2 and d2 = 3, uhat elements 0 to 2 go to 6 to 8, and Vu elements 0
        // to 8 go to 18 to 26.
        const size_t at = static_cast<size_t>(store.unit_input[u]);
        if (id != nullptr) id[at] = store.units[u].id;
        if (uhat != nullptr) std::copy_n(results.uhat.data() + u * d2, d2, uhat + at * d2);
        if (Vu != nullptr) std::copy_n(results.Vu.data() + u * d2 * d2, d2 * d2, Vu + at * d2 * d2);
    }
}

void residuals_in_input_order(const FitState& fit, const FitResults& results, double* residuals_R,
                              double* residuals_C) {
    const Dims& dm = fit.dm;
    const UnitStore& store = fit.store;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double>* ro[2] = {&results.roR, &results.roC};
    const std::vector<int>* input[2] = {&store.recR_input, &store.recC_input};
    const size_t nY[2] = {static_cast<size_t>(dm.R.nY), static_cast<size_t>(dm.C.nY)};
    double* out[2] = {residuals_R, residuals_C};
    for (int t = 0; t < 2; ++t) {
        if (out[t] == nullptr || nY[t] == 0) continue;
        for (size_t u = 0; u < store.units.size(); ++u) {
            const UnitData& unit = store.units[u];
            const int first = t == 0 ? unit.firstR : unit.firstC;
            const int n = t == 0 ? unit.n1R : unit.n1C;
            for (int r = 0; r < n; ++r) {
                // r counts within the unit, s over all records of the kind.
                const size_t s = static_cast<size_t>(first + r);
                const size_t at = static_cast<size_t>((*input[t])[s]);
                const unsigned mask = record_mask(dm, store, t, s, unit, r);
                // With nY = 3 and mask 5 (binary 101), outcomes 0 and 2 are copied and outcome 1
                // becomes NaN.
                for (size_t k = 0; k < nY[t]; ++k)
                    out[t][at * nY[t] + k] = ((mask >> k) & 1u) != 0 ? (*ro[t])[s * nY[t] + k] : nan;
            }
        }
    }
}

}  // namespace mlfs
