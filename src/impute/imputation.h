// Multiple imputation from a fitted model. Imputation m (1, 2, ...) takes
// its parameters (the estimates, or a draw from their large-sample normal)
// and then draws every unit's missing outcomes given its observed data
// under them (impute/unit_draws.h). Each unit draws from its own stream,
// keyed by the seed, m and its ID, and the parameters from the stream of
// (seed, m), whose successive draws are taken until one is a valid model
// with proper conditional normals (impute/parameter_draw.h): an imputation is
// the same at any thread count, and the first M imputations are the same
// whatever number is asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "data/unit_store.h"
#include "fit/worker_pool.h"
#include "impute/draw_constants.h"
#include "impute/parameter_draw.h"
#include "impute/unit_sums.h"
#include "profile/dims.h"

namespace mlfs {

enum class ImputeMethod {
    proper,  // parameters drawn for each imputation
    fixed,   // the estimates for every imputation (too little spread between imputations)
};

struct ImputationPlan {
    ImputeMethod method = ImputeMethod::proper;
    uint64_t seed = 1;
    std::vector<double> theta_hat;  // the estimates, in the layout of S2I
    ParameterDraws draws;           // proper: their large-sample normal
    PresentPatterns present;        // the patterns of missing outcomes in the data
    UnitSums sums;                  // the units' wholly observed records, summed
};

// The plan at the estimates theta_hat, with Sigma (npar x npar) their
// covariance for proper imputations. Fails (numeric) saying why proper
// imputations cannot be drawn.
void plan_imputations(const Dims& dm, const UnitStore& store, WorkerPool& pool, ImputeMethod method,
                      uint64_t seed, std::vector<double> theta_hat, const std::vector<double>& Sigma,
                      ImputationPlan& plan);

// One imputation: its parameters (npar) and all outcomes in store order
// (nY2 per unit, nY per record of each kind), the observed ones as read.
struct Imputation {
    std::vector<double> theta;
    std::vector<double> y2, yR, yC;
    // The store whose observed outcomes the arrays hold (an imputation
    // drawn into the same object again writes only the missing ones).
    const UnitStore* holds = nullptr;
};

// Imputation m (1 or more) of the store's data. Fails (numeric) saying why
// it cannot be drawn (no valid parameters, a unit whose coefficients have no
// proper conditional normal under them, the first such in list order).
void impute(const Dims& dm, const UnitStore& store, const ImputationPlan& plan, uint32_t m,
            WorkerPool& pool, Imputation& out);

}  // namespace mlfs
