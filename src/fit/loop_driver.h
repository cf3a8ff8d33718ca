// The loop of a fit from its start values to its end, for the programs and
// the library alike: the scoring passes while the log-likelihood rises by
// more than the tolerance, the SQUAREM cycles (accelerated_loop.h), or the
// cycles finished by Newton steps (newton_loop.h), the one loop of a REML fit. What a caller does
// around each pass (the programs print its block, the library calls its
// progress callback and keeps its pass limit) is in the pass map it hands
// in; the loop's own lines go to `say`.
#pragma once

#include <functional>

#include "fit/accelerated_loop.h"
#include "fit/fit_state.h"
#include "fit/newton_loop.h"

namespace mlfs {

enum class FitLoop { scoring, squarem, newton };

// The counts of the loop that ran (those of the others stay empty).
struct LoopCounts {
    AccelCounts accel;    // FitLoop::squarem
    NewtonCounts newton;  // FitLoop::newton
};

// Runs `loop` on fit from the start values in fit.ps. `pass` runs one pass
// (fit_pass with what the caller does around it); `newton_step` is called
// after each Newton iteration as run_newton's block. A pass map or hook
// that throws ends the loop with the estimates where it left them.
LoopCounts run_loop(FitState& fit, FitLoop loop, const PassMap& pass, const Say& say,
                    const std::function<void()>& newton_step, double tolerance = 1e-6);

}  // namespace mlfs
