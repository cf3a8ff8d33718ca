// The loop of a run: MLFS_ACCEL "none" gives the loop of scoring passes,
// "squarem" the accelerated loop (accelerated_loop.h), "newton" the
// accelerated loop finished by bounded Newton steps (newton_loop.h), unset
// the default of
// the shape: the scoring passes for the first model, the accelerated loop
// for the general model, whose passes crawl more often (several outcomes
// share their information).
#pragma once

#include "fit/loop_driver.h"

namespace mlfs {

// Any other value ends the run with a message, before anything is read or
// written.
FitLoop accel_mode(FitLoop unset = FitLoop::scoring);

}  // namespace mlfs
