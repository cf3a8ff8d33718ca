// The lines a program prints after its report, written and read back here
// alone: the loop's counts (MLFS_ACCEL=squarem, MLFS_ACCEL=newton; a Newton
// finish writes its line into the report too), the rank of v2 at the
// maximum, the REML line of a REML fit (MLFS_REML=1), and why the covariance files of MLFS_SE=observed were not
// written. A reader of a run folder (the library's mlfs_fit_read,
// mlfs_summary) finds the counts in these lines. Each format returns the
// line with the line ends the program prints ("\n" before and after); the
// lines read are without them.
#pragma once

#include <string>
#include <vector>

namespace mlfs {

std::string squarem_line(int passes, int cycles, int fallbacks);
// `passes` before the finish; `stop` how it stopped (newton_stop_name).
std::string newton_line(int passes, int iterations, int cycles, int fallbacks, const char* stop,
                        double projected_gradient);
// The finish skipped: unit `unit` has `values` observed values.
std::string newton_skipped_line(int passes, int cycles, int fallbacks, int unit, int values,
                                double gradient);
std::string rank_line(int rank, int d2);
// A REML fit: lme4's REML criterion, -2 times the REML log-likelihood
// reml_loglik that the report gives in the log-likelihood's place.
std::string reml_line(double reml_loglik);
std::string se_not_written_line(const std::string& file_observed, const std::string& file_robust,
                                const std::string& why);

// What such lines say; for each kind of line the last one found counts.
struct RunLines {
    bool squarem = false;     // a SQUAREM line
    bool newton = false;      // a Newton line
    bool skipped = false;     // of the Newton line: the finish was skipped
    int passes = 0;           // of the loop's line: all (SQUAREM), before the finish (Newton)
    int cycles = -1, fallbacks = -1;  // of the loop's line (Newton: its warm start's)
    int iterations = 0;       // Newton iterations
    double gradient = 0.0;    // the projected gradient as printed (%g)
    int rank = -1;            // of the rank line, -1 without one
    std::string rank_text;    // the rank line itself
    std::string se_not_written;  // the covariances' line, "" without one
    bool reml = false;        // a REML line: the log-likelihoods are REML's
};

// Reads `lines` (without their line ends) into `out`, over what it holds.
void scan_run_lines(const std::vector<std::string>& lines, RunLines& out);

}  // namespace mlfs
