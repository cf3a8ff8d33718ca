// The Newton finish (MLFS_ACCEL=newton): SQUAREM cycles (accelerated_loop.h)
// as a warm start until the log-likelihood rises by at most newton_switch
// between accepted points, then Newton's method (bounded_newton.h) with the
// closed-form score and Hessian of every unit summed in a fixed order
// (loglik_sums.h), in two phases. First on the covariance scale (theta),
// where the log-likelihood is nearly quadratic near an interior maximum; a
// step whose covariances are not positive semi-definite is shortened. When
// that phase does not converge (the maximum lies on the boundary, or the
// log-likelihood is far from quadratic), the maximisation goes on over
// alpha and the lower Cholesky factors of v2, sgRR and sgCC, each factor's
// diagonal bounded below by 0 (cluster/cholesky_scale.h). A covariance
// whose factor ends with a zero on its diagonal is singular at the
// maximum, exactly. The steps approach a zero pivot but need not reach it
// (the log-likelihood is flat to first order in a pivot at 0): at the end a
// pivot of v2 within the rank tolerance of cluster/cholesky_scale.h is set
// to 0 when the log-likelihood does not fall there, and v2's rank is that
// rule's (the rank line, the C API's, and no observed information below d2).
//
// The switch point: scoring passes gain most of the log-likelihood in their
// first passes and then crawl, each rise a near-constant fraction of the
// last; a rise of 1e-2 between accepted SQUAREM points means the estimates
// sit within the region where the log-likelihood is close to quadratic in
// the parameters, so Newton's steps are taken in full from there. Below it
// the cycles go on as long as each rise is less than crawl_ratio of the one
// before: one Newton iteration (every unit's Hessian from its whole
// covariance) costs 5 to 15 passes, so cycles that still converge fast are
// cheaper. Cycles that converge by themselves hand their estimates over
// too: the finish's first evaluation says whether they are the maximum.
//
// At the end, where a pass can start (v2, its coefficient block, sgRR and
// sgCC positive definite), one pass at the maximum forms S2I and the
// units' moments as in every other loop; the estimates stay at the maximum.
// Where it cannot (a singular v2, or one so near singular that the pass's
// systems fail), S2 is the sum of the units' closed-form score outer
// products and the moments come from the units' covariances.
#pragma once

#include <functional>
#include <string>

#include "fit/accelerated_loop.h"
#include "fit/bounded_newton.h"
#include "fit/fit_state.h"

namespace mlfs {

inline constexpr double newton_switch = 1e-2;
inline constexpr double crawl_ratio = 0.25;
// The finish stops where the Newton decrement (bounded_newton.h) is at most
// this: every estimate within 1e-7 of its standard error of the maximum, in
// any units of the data (on sleepstudy in ms every estimate is within 1e-8
// of lme4's, relative, where 1e-12 leaves the covariance 2e-7 off).
// Newton's steps converge quadratically: the tighter bound costs a step at
// most. (A stop on the gradient is not: on sleepstudy's
// reaction times in ms, variances near 600, a gradient of 1e-7 of the
// log-likelihood leaves the intercept variance 0.1 from the maximum.)
inline constexpr double newton_decrement_tolerance = 1e-14;
// Where the negative Hessian of the free coordinates is not positive
// definite (a maximum on a bound at which the log-likelihood is flat to
// first order in a Cholesky pivot) the finish stops at a projected gradient
// of at most this, relative to max(1, |log-likelihood|), or under REML the
// tighter reml_gradient_tolerance (the REML criterion is flatter still in a
// variance of a large scale).
inline constexpr double newton_gradient_tolerance = 1e-7;
inline constexpr double reml_gradient_tolerance = 1e-10;
// The iterations of each phase at most: on the covariance scale, then on
// the Cholesky scale.
inline constexpr int covariance_phase_iterations = 30;
inline constexpr int cholesky_phase_iterations = 100;
// A unit's dense covariance costs about the cube of its observed values in
// every Newton evaluation: when the cubes sum to more than this (some
// seconds of arithmetic per evaluation) the fit is left to the cycles, which
// take time linear in the data.
inline constexpr double newton_most_work = 4e9;

struct NewtonCounts {
    AccelCounts warm;     // the warm start's SQUAREM cycles
    int warm_passes = 0;  // passes before the finish
    int iterations = 0;   // Newton iterations
    NewtonStop stop = NewtonStop::converged;
    double projected_gradient = 0.0;
    int v2_rank = 0;         // rank of v2 at the end (covariance_rank)
    bool final_pass = false;  // a pass ran at the maximum and formed S2I
    bool skipped = false;     // the units were too large for the finish
    int largest_unit = -1;    // ID of the unit with the most observed values
    int largest_values = 0;   // its observed values
};

// Runs the loop from the start values in fit.ps. `block` is called after
// each Newton iteration has set fit.ps's estimates, logl (the previous
// iteration's log-likelihood), newlogl and Dpar, with fit.iter not yet
// counting it, as a pass's block is printed before the pass; `say` gets
// the phase lines. At the end the
// estimates are the maximum, newlogl - logl the rise of the last step.
NewtonCounts run_newton(FitState& fit, const PassMap& pass, const Say& say,
                        const std::function<void()>& block, double tolerance = 1e-6);

// The line after the report, and the rank line when v2 is singular ("" else).
std::string newton_summary(const NewtonCounts& counts, int passes);
std::string rank_line(const Dims& dm, const NewtonCounts& counts);

}  // namespace mlfs
