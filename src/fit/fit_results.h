// The results of a finished fit that the C API hands out: the moments of
// the last pass and, when asked for, the covariances of the estimates, and
// the units' and records' results in input order. The programs write the
// same moments to their result files (data/result_files.h) in store order,
// observed records only and 0 at a missing outcome; the C API's arrays are
// in input order with NaN there, so the two are not forced into one.
#pragma once

#include <optional>
#include <vector>

#include "fit/fit_state.h"
#include "matrix/fault.h"

namespace mlfs {

struct FitResults {
    std::vector<double> uhat, Vu;  // d2 and d2 x d2 per unit (list order)
    std::vector<double> roR, roC;  // nY per record of each kind (store order)
    // The observed-information and robust covariances (npar x npar), empty
    // when not formed; why they could not be, when asked for.
    std::vector<double> observed, robust;
    std::optional<Fault> se_failure;
    // The information of alpha from the same sums (fit/fixed_covariance.h),
    // empty when they were not formed.
    std::vector<double> alpha_info;
};

// The moments of the last pass (fit_state.h) and, with covariances set,
// the two covariances (fit/estimate_covariances.h), or the numeric fault
// that says why they cannot be formed; other faults travel on.
std::optional<Fault> fit_covariances(const FitState& fit, std::vector<double>& observed,
                                     std::vector<double>& robust,
                                     std::vector<double>* alpha_info = nullptr);
void form_fit_results(FitState& fit, bool covariances, FitResults& results);

// The covariance of the fixed effects at the estimated covariances
// (fit/fixed_covariance.h), from the information of alpha that the
// covariances' sums left in results where they were formed (the same
// bytes), else formed now.
void fit_fixed_covariance(const FitState& fit, const FitResults& results, std::vector<double>& out);

// Per unit in input order: id (1), uhat (d2) and Vu (d2 x d2); a NULL
// array is skipped.
void units_in_input_order(const FitState& fit, const FitResults& results, int* id, double* uhat,
                          double* Vu);

// Per record of each kind in input order, nY residuals: ro of the last
// pass, NaN at an outcome the record does not hold (every outcome of a
// record whose outcomes are all missing). A NULL array, or a kind with no
// outcome, is skipped.
void residuals_in_input_order(const FitState& fit, const FitResults& results, double* residuals_R,
                              double* residuals_C);

}  // namespace mlfs
