// The criterion of a run: MLFS_REML unset or "0" the log-likelihood (ML),
// "1" the REML criterion (fit/reml_sums.h), maximised by the Newton finish.
// REML is mlfs --profile's; the programs built for one profile fit by ML
// alone and refuse the variable whatever its value.
#pragma once

#include "fit/loop_driver.h"

namespace mlfs {

// Whether the run fits by REML. `program` names the caller in the message
// of a program that cannot; `allowed` says whether it can. Any other value,
// or the variable where REML is not allowed, ends the run with a message
// before anything is read or written.
bool reml_requested(const char* program, bool allowed);

// The loop of a REML run: MLFS_ACCEL unset or newton gives the Newton
// finish; another loop ends the run with a message.
FitLoop reml_loop(FitLoop chosen, bool accel_set);

}  // namespace mlfs
