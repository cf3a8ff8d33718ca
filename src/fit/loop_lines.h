// How a program's loop ran, read back from the lines it printed: the
// report's lines after its head (a Newton finish writes its line and the
// rank line there too) and, when the caller kept it, the console text
// (the SQUAREM line, and the line saying why the covariance files of
// MLFS_SE=observed were not written).
#pragma once

#include <string>
#include <vector>

#include "fit/accelerated_loop.h"
#include "fit/newton_loop.h"

namespace mlfs {

struct LoopLines {
    bool squarem = false;  // the line of accel_summary was found
    bool newton = false;   // the line of newton_summary was found
    AccelCounts accel;     // of the SQUAREM line
    NewtonCounts finish;   // of the Newton line (its warm start's cycles in finish.warm)
    int rank = -1;         // of the rank line, -1 without one
    std::string se_not_written;  // the line of se_not_written_line, "" without one
};

// Scans `lines` (without their line ends), the last of each kind of line
// counting.
void scan_loop_lines(const std::vector<std::string>& lines, LoopLines& out);

}  // namespace mlfs
