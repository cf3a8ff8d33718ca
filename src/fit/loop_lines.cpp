/*
 * Tries each line against four parsers in turn and stores what the first match read, so later
 * lines replace earlier ones.
 */
#include "fit/loop_lines.h"

#include "fit/estimate_covariances.h"

namespace mlfs {

void scan_loop_lines(const std::vector<std::string>& lines, LoopLines& out) {
    for (const std::string& line : lines) {
        // Fresh for each line, so values from a failed parse never reach out; passes is read but
        // not kept.
        int passes = 0, rank = 0;
        AccelCounts accel;
        NewtonCounts finish;
        if (parse_accel_summary(line, passes, accel)) {
            out.squarem = true;
            out.accel = accel;
        } else if (parse_newton_summary(line, passes, finish)) {
            out.newton = true;
            out.finish = finish;
        } else if (parse_rank_line(line, rank)) {
            out.rank = rank;
        } else if (is_se_not_written_line(line)) {
            out.se_not_written = line;
        }
    }
}

}  // namespace mlfs
