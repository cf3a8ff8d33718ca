/*
 * Rebuilds a fit from a finished run: the folder's files are read first, the report's lines and
 * any console text are then scanned into one loop record, and the rank of v2 and the reason for
 * absent covariances are settled from both.
 */
#include "api/read_fit.h"

#include <vector>

#include "cluster/cholesky_scale.h"
#include "data/report_head.h"

namespace mlfs {

ReadRun read_run(const ModelSizes& m, const std::string& stem, const std::string& dir,
                 const char* console) {
    ReadRun run;
    run.dir = dir;
    run.files = read_run_folder(m, stem, dir);
    scan_run_lines(run.files.report_lines, run.loop);
    if (console != nullptr) scan_run_lines(text_lines(console), run.loop);
    // The rank line of a Newton finish; else the rule of that line
    // (cluster/cholesky_scale.h) at the final values as written.
    if (run.loop.rank >= 0) {
        run.v2_rank = run.loop.rank;
    } else if (run.loop.newton) {
        run.v2_rank = m.d2;
    } else {
        std::vector<double> vech;
        const size_t d2 = static_cast<size_t>(m.d2);
        // v2 is held in full, row-major; its upper triangle row by row is the order
        // covariance_rank reads. For d2 = 2 that takes elements 0, 1 and 3.
        for (size_t i = 0; i < d2; ++i)
            for (size_t j = i; j < d2; ++j) vech.push_back(run.files.v2[i * d2 + j]);
        run.v2_rank = covariance_rank(vech.data(), m.d2);
    }
    // A reason found in the scanned lines wins over the one inferred from the absent files.
    if (run.files.observed.empty())
        run.no_covariances = !run.loop.se_not_written.empty()
                                 ? run.loop.se_not_written
                                 : "the run in " + dir + " did not write " + run.files.absent +
                                       " (a run without MLFS_SE=observed?)";
    return run;
}

std::string needs_the_data(const ReadRun& run, const char* what, const char* instead) {
    return std::string("this fit was read from the run in ") + run.dir + ", which holds no data: it cannot " +
           what + "; fit the data in this process (mlfs_data_read, mlfs_fit_new) " + instead;
}

}  // namespace mlfs
