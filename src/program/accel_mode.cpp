/*
 * Maps the exact, case-sensitive text of MLFS_ACCEL to a fit loop, or returns the caller's default
 * when it is unset.
 */
#include "program/accel_mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrix/fault.h"

namespace mlfs {

FitLoop accel_mode(FitLoop unset) {
    const char* text = std::getenv("MLFS_ACCEL");
    if (text == nullptr) return unset;
    if (std::strcmp(text, "none") == 0) return FitLoop::scoring;
    if (std::strcmp(text, "squarem") == 0) return FitLoop::squarem;
    if (std::strcmp(text, "newton") == 0) return FitLoop::newton;
    // A set but empty value ends here too; the message echoes at most 40 characters.
    fail(FaultKind::input,
         format_message("\nMLFS_ACCEL=\"%.40s\" is not a loop: give none (the default loop), squarem "
                "(the accelerated loop) or newton (the accelerated loop with a Newton finish)!\n",
                text));
}

}  // namespace mlfs
