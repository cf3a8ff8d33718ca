/*
 * Decides from MLFS_REML whether a run fits by REML and which loop such a run may use, ending the
 * run through fail when the setting cannot be met.
 */
#include "program/reml_mode.h"

#include <cstdlib>
#include <cstring>

#include "matrix/fault.h"

namespace mlfs {

bool reml_requested(const char* program, bool allowed) {
    const char* text = std::getenv("MLFS_REML");
    if (text == nullptr) return false;
    if (!allowed)
        fail(FaultKind::input,
             format_message("\nMLFS_REML is set, but %.60s fits by ML only: REML needs mlfs --profile "
                            "(unset MLFS_REML, or run mlfs --profile with the profile's description)!\n",
                            program));
    // The match is exact: an empty value or "01" passes both tests and reaches the message.
    if (std::strcmp(text, "0") == 0) return false;
    if (std::strcmp(text, "1") == 0) return true;
    fail(FaultKind::input,
         format_message("\nMLFS_REML=\"%.40s\" is not a criterion: give 1 (REML) or 0 (ML, the default), "
                        "or leave it unset!\n",
                        text));
}

FitLoop reml_loop(FitLoop chosen, bool accel_set) {
    // Without accel_set the value of chosen does not count, so a default of scoring still gives
    // newton.
    if (!accel_set || chosen == FitLoop::newton) return FitLoop::newton;
    fail(FaultKind::input,
         "\nMLFS_REML=1 needs the Newton finish: leave MLFS_ACCEL unset or set it to newton!\n");
}

}  // namespace mlfs
