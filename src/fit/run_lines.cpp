/*
 * Formats the notes that follow a report and parses them back into a RunLines. scan_run_lines
 * tries a line first as a loop line, through read_loop_line, then as the rank, REML or covariance
 * note; a line that matches none changes nothing. The readers match the writers' literal wording,
 * so a change of text in a writer needs the same change in its reader.
 */
#include "fit/run_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "matrix/fault.h"

namespace mlfs {

namespace {

// sscanf of a whole line: every conversion made and nothing left over.
template <class... T>
bool whole(const std::string& line, const char* format, int conversions, T*... to) {
    // %n adds nothing to sscanf's return value, so `conversions` counts the values alone. `used`
    // stays -1 if matching stops earlier: "v2 has rank 2 of 3 at the end" makes both conversions
    // but is refused.
    int used = -1;
    const std::string f = std::string(format) + "%n";
    return std::sscanf(line.c_str(), f.c_str(), to..., &used) == conversions &&
           used == static_cast<int>(line.size());
}

bool read_loop_line(const std::string& line, RunLines& out) {
    int passes = 0, cycles = 0, fallbacks = 0, iterations = 0;
    if (whole(line, "MLFS_ACCEL=squarem: %d passes, %d cycles, %d fallbacks", 3, &passes, &cycles,
              &fallbacks)) {
        out.squarem = true;
        out.passes = passes, out.cycles = cycles, out.fallbacks = fallbacks;
        return true;
    }
    // The text after the semicolon varies, so `whole` does not fit here; %n gives the position
    // where that text starts.
    int used = -1;
    if (std::sscanf(line.c_str(),
                    "MLFS_ACCEL=newton: %d passes, %d Newton iterations, %d cycles, %d fallbacks; %n",
                    &passes, &iterations, &cycles, &fallbacks, &used) != 4 ||
        used < 0)
        return false;
    // "<stop>, projected gradient G" or "finish skipped (...), gradient G".
    const std::string rest = line.substr(static_cast<size_t>(used));
    const bool skipped = rest.rfind("finish skipped (", 0) == 0;
    const char* const label = skipped ? "), gradient " : ", projected gradient ";
    // The last occurrence is taken, so the text before the number may itself contain the label.
    const size_t at = rest.rfind(label);
    if (at == std::string::npos) return false;
    const std::string g = rest.substr(at + std::strlen(label));
    char* end = nullptr;
    const double gradient = std::strtod(g.c_str(), &end);
    // Without the test for empty text, a line that ends at the label would pass as gradient 0,
    // since strtod then stops at the very end.
    if (g.empty() || end != g.c_str() + g.size()) return false;
    // `out` is written only once the whole line has parsed, so a malformed line leaves it as it
    // was.
    out.newton = true;
    out.skipped = skipped;
    out.passes = passes, out.iterations = iterations, out.cycles = cycles, out.fallbacks = fallbacks;
    out.gradient = gradient;
    return true;
}

}  // namespace

std::string squarem_line(int passes, int cycles, int fallbacks) {
    return format_message("\nMLFS_ACCEL=squarem: %d passes, %d cycles, %d fallbacks\n", passes,
                          cycles, fallbacks);
}

// `stop` must not begin with "finish skipped (", by which read_loop_line tells the other form.
std::string newton_line(int passes, int iterations, int cycles, int fallbacks, const char* stop,
                        double projected_gradient) {
    return format_message("\nMLFS_ACCEL=newton: %d passes, %d Newton iterations, %d cycles, %d fallbacks; "
                          "%s, projected gradient %g\n",
                          passes, iterations, cycles, fallbacks, stop, projected_gradient);
}

std::string newton_skipped_line(int passes, int cycles, int fallbacks, int unit, int values,
                                double gradient) {
    // The literal 0 keeps the counts in newton_line's layout, so one sscanf format reads both.
    return format_message("\nMLFS_ACCEL=newton: %d passes, 0 Newton iterations, %d cycles, %d fallbacks; "
                          "finish skipped (level-2 unit %d has %d observed values), gradient %g\n",
                          passes, cycles, fallbacks, unit, values, gradient);
}

std::string rank_line(int rank, int d2) {
    return format_message("\nv2 has rank %d of %d at the maximum\n", rank, d2);
}

std::string reml_line(double reml_loglik) {
    // A reml_loglik of -100.5 prints as 201.000000.
    return format_message("\nREML criterion at convergence: %.6f (the log-likelihood above is the REML "
                          "log-likelihood, -1/2 of it)\n",
                          -2.0 * reml_loglik);
}

std::string se_not_written_line(const std::string& file_observed, const std::string& file_robust,
                                const std::string& why) {
    return "\nMLFS_SE=observed: " + file_observed + " and " + file_robust + " not written: " + why + ".\n";
}

void scan_run_lines(const std::vector<std::string>& lines, RunLines& out) {
    for (const std::string& line : lines) {
        int rank = 0, d2 = 0;
        if (read_loop_line(line, out)) continue;
        if (whole(line, "v2 has rank %d of %d at the maximum", 2, &rank, &d2)) {
            out.rank = rank;
            out.rank_text = line;
        } else if (line.rfind("REML criterion at convergence: ", 0) == 0) {
            // Only the presence of the line is kept; its number is not parsed.
            out.reml = true;
        } else if (line.rfind("MLFS_SE=observed: ", 0) == 0 &&
                   line.find(" not written: ") != std::string::npos) {
            out.se_not_written = line;
        }
    }
}

}  // namespace mlfs
