// The loop of a run: MLFS_ACCEL unset or "none" gives the default loop of
// scoring passes, "squarem" the accelerated loop (accelerated_loop.h).
#pragma once

namespace mlfs {

enum class AccelMode { none, squarem };

// Any other value ends the run with a message, before anything is read or
// written.
AccelMode accel_mode();

}  // namespace mlfs
