// The three stages of a run, for the driver and the fit benchmark:
// start-up (read and prepare the data, the parameters and the unit loop),
// the scoring passes, close-down (report, final values, result files).
#pragma once

#include <memory>
#include <utility>

#include "fit/count_units.h"
#include "data/unit_store.h"
#include "fit/fit_state.h"
#include "fit/loop_driver.h"
#include "program/accel_mode.h"
#include "program/folder_lock.h"
#include "program/impute_request.h"
#include "program/output_files.h"
#include "program/run_names.h"

namespace mlfs {

// What a run holds; what it still holds when a fault ends it is released.
struct RunState {
    RunState(const Dims& dims, RunNames run_names)
        : fit(dims, store), names(std::move(run_names)) {}

    UnitStore store;  // the data
    FitState fit;     // the parameters, the loop
    RunNames names;
    int threads = 1;
    FitLoop mode = FitLoop::scoring;
    const char* program = "mlfs";  // for messages
    bool reml_allowed = false;  // mlfs --profile: MLFS_REML=1 may ask for REML
    LoopCounts loop;  // of the loop that ran
    bool observed_se = false;  // MLFS_SE=observed: the two covariance files at the end
    ImputeRequest impute;      // MLFS_IMPUTE=M: M imputed data sets at the end
    FolderLock lock;
    const char* doing = "reading the data files";  // for the message when memory runs out
    UnitCounts counts;
};

void start_up(RunState& run);
// One pass at the estimates in run.ps. A trial pass of the accelerated loop
// (fatal false) returns false where a matrix that is not positive definite
// or a log-likelihood that is not finite would end the run, having printed
// only its block; its start values have passed the same tests as
// update_par's, so update_par and update_sv cannot stop it.
bool run_pass(RunState& run, bool fatal = true);
void close_down(RunState& run);

}  // namespace mlfs
