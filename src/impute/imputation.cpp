#include "impute/imputation.h"

#include <algorithm>

#include "impute/counter_rng.h"
#include "impute/draw_constants.h"
#include "cluster/theta.h"
#include "impute/unit_draws.h"
#include "matrix/fault.h"

namespace mlfs {

namespace {

// Units per task of the pool: each unit draws from its own stream, so the
// split changes only the speed.
constexpr int kUnitsPerTask = 256;

// Draws of an imputation's parameters before it gives up on finding a valid
// model. A draw near the boundary is valid with a chance of about 1/2 for
// each pivot near 0 (the estimate is inside the valid region), so the cap is
// reached only where many pivots are near 0 at once.
constexpr int kMaxParameterDraws = 10000;

// The parameters of proper imputation m and their draw constants: the first
// draw of the stream of (seed, m) that is a valid model whose conditional
// normals are all proper. Fails (numeric) when none is found, saying why
// the last draw was not.
void draw_valid_parameters(const Dims& dm, const ImputationPlan& plan, uint32_t m,
                           std::vector<double>& theta, DrawConstants& dc) {
    NormalStream z(plan.seed, m, 0, kParameterStream);
    std::string why;
    for (int draw = 1; draw <= kMaxParameterDraws; ++draw) {
        if (!draw_parameters(plan.draws, z, theta.data())) {
            why = "a covariance matrix is not positive definite";
            continue;
        }
        // A draw whose conditional normals are not all proper is passed
        // over, as one that is no valid model.
        try {
            form_draw_constants(dm, plan.present, unpack_theta(dm, theta.data()), dc);
            return;
        } catch (const Fault& f) {
            why = f.message;
        }
    }
    fail(FaultKind::numeric, "no valid model in " + std::to_string(kMaxParameterDraws) +
                                 " draws of the parameters of imputation " + std::to_string(m) +
                                 " (under the last, " + why + ")");
}

}  // namespace

void plan_imputations(const Dims& dm, const UnitStore& store, WorkerPool& pool,
                             ImputeMethod method, uint64_t seed, std::vector<double> theta_hat,
                             const std::vector<double>& Sigma, ImputationPlan& plan) {
    plan.present = present_patterns(dm, store);
    plan.sums = unit_sums(dm, store, pool);
    plan.method = method;
    plan.seed = seed;
    plan.theta_hat = std::move(theta_hat);
    if (method == ImputeMethod::proper)
        plan.draws = prepare_parameter_draws(theta_layout(dm), plan.theta_hat, Sigma);
}

void impute(const Dims& dm, const UnitStore& store, const ImputationPlan& plan, uint32_t m,
                   WorkerPool& pool, Imputation& out) {
    out.theta = plan.theta_hat;
    DrawConstants dc;
    if (plan.method == ImputeMethod::proper) {
        draw_valid_parameters(dm, plan, m, out.theta, dc);
    } else {
        try {
            form_draw_constants(dm, plan.present, unpack_theta(dm, out.theta.data()), dc);
        } catch (const Fault& f) {
            fail(FaultKind::numeric,
                 "under the parameters of imputation " + std::to_string(m) + " " + f.message);
        }
    }

    const size_t J = store.units.size();
    const bool copy = out.holds != &store;
    if (copy) {
        out.holds = nullptr;
        out.y2.assign(J * static_cast<size_t>(dm.nY2), 0.0);
        out.yR.assign(store.recR.size() / static_cast<size_t>(dm.R.stride) * dm.R.nY, 0.0);
        out.yC.assign(dm.C.stride > 0 ? store.recC.size() / static_cast<size_t>(dm.C.stride) * dm.C.nY : 0,
                      0.0);
    }
    const int tasks = static_cast<int>((J + kUnitsPerTask - 1) / kUnitsPerTask);
    // The first unit of each task whose draw failed (J: none).
    std::vector<size_t> failed(static_cast<size_t>(tasks), J);
    auto job = [&](int task) {
        const size_t end = std::min(J, static_cast<size_t>(task + 1) * kUnitsPerTask);
        for (size_t u = static_cast<size_t>(task) * kUnitsPerTask; u < end; ++u) {
            NormalStream z(plan.seed, m, store.units[u].id, kUnitStream);
            if (!draw_unit(dm, store, u, dc, plan.sums, z, out.y2.data() + u * dm.nY2, out.yR.data(),
                           out.yC.data(), copy)) {
                failed[task] = u;
                return;
            }
        }
    };
    pool.run(tasks, job);
    for (size_t u : failed)
        if (u < J)
            fail(FaultKind::numeric, "under the parameters of imputation " + std::to_string(m) +
                                         " the coefficients of level-2 unit " +
                                         std::to_string(store.units[u].id) +
                                         " have no proper conditional normal (Del is not positive definite)");
    out.holds = &store;
}

}  // namespace mlfs
