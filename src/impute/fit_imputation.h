// Imputations of a finished library fit, in the input order of its data:
// the C API's mlfs_fit_impute. Proper imputations draw the parameters from
// the observed-information covariance: the fit's own when it formed them,
// else one formed at the first proper imputation and kept.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fit/fit_results.h"
#include "fit/fit_state.h"
#include "impute/imputation.h"

namespace mlfs {

// The covariance formed for the imputations of a fit that did not form it.
struct ImputationCovariance {
    bool formed = false;
    std::vector<double> cov;
    std::optional<Fault> failure;  // why it could not be formed
};

// Imputation m (1 or more) of the fit's data; results_have_covariances says
// whether results holds the covariances (the fit was run to form them).
// Writes theta (npar), y2 (nY2 per unit), y_R and y_C (nY per record) in
// input order, the observed outcomes as read; a NULL array is skipped.
// Fails (matrix/fault.h) when the imputation cannot be drawn.
void impute_fit(FitState& fit, const FitResults& results, bool results_have_covariances,
                ImputationCovariance& kept, ImputeMethod method, uint64_t seed, uint32_t m,
                double* theta, double* y2, double* y_R, double* y_C);

}  // namespace mlfs
