/*
 * Hands the fit to one of three loops, each advancing fit.ps through the caller's pass map, and
 * collects the counts.
 */
#include "fit/loop_driver.h"

#include "matrix/fault.h"

namespace mlfs {

LoopCounts run_loop(FitState& fit, FitLoop loop, const PassMap& pass, const Say& say,
                    const std::function<void()>& newton_step, double tolerance) {
    LoopCounts counts;
    // REML is maximised by the Newton finish alone; the callers check it.
    if (fit.reml && loop != FitLoop::newton)
        fail(FaultKind::input, "\nREML needs the Newton finish (the loop MLFS_ACCEL=newton)!\n");
    switch (loop) {
        case FitLoop::squarem:
            counts.accel = run_accelerated(fit.dm, fit.ps, pass, say, tolerance);
            break;
        case FitLoop::newton:
            counts.newton = run_newton(fit, pass, say, newton_step, tolerance);
            break;
        // The start values, logl 0 and newlogl 10000, count as a rise, so the first pass runs;
        // pass(true) asks for a throw on failure.
        case FitLoop::scoring:
            while (rising(fit, tolerance)) pass(true);
            break;
    }
    return counts;
}

}  // namespace mlfs
