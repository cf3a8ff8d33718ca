// The lines a program prints after its report read back as the counts they
// were printed from, so that a change of a format that its reader does not
// follow fails here (mlfs_fit_read and mlfs_summary take their counts from
// these lines).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fit/run_lines.h"

namespace {

using mlfs::RunLines;

// The printed text as the lines a reader sees: without line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

RunLines scanned(const std::string& text) {
    RunLines r;
    mlfs::scan_run_lines(lines_of(text), r);
    return r;
}

TEST(RunLines, EachLineReadsBackAsItsCounts) {
    const RunLines squarem = scanned("pass 18\n" + mlfs::squarem_line(18, 6, 2));
    EXPECT_TRUE(squarem.squarem);
    EXPECT_FALSE(squarem.newton);
    EXPECT_EQ(squarem.passes, 18);
    EXPECT_EQ(squarem.cycles, 6);
    EXPECT_EQ(squarem.fallbacks, 2);

    const RunLines newton = scanned(mlfs::newton_line(24, 3, 9, 1, "no step raises the function", 2.5e-07) +
                                    mlfs::rank_line(4, 5));
    EXPECT_TRUE(newton.newton);
    EXPECT_FALSE(newton.skipped);
    EXPECT_EQ(newton.passes, 24);
    EXPECT_EQ(newton.iterations, 3);
    EXPECT_EQ(newton.cycles, 9);
    EXPECT_EQ(newton.fallbacks, 1);
    EXPECT_EQ(newton.gradient, 2.5e-07);
    EXPECT_EQ(newton.rank, 4);
    EXPECT_EQ(newton.rank_text, "v2 has rank 4 of 5 at the maximum");

    const RunLines skipped = scanned(mlfs::newton_skipped_line(12, 4, 0, 17, 900, 0.003));
    EXPECT_TRUE(skipped.newton && skipped.skipped);
    EXPECT_EQ(skipped.iterations, 0);
    EXPECT_EQ(skipped.cycles, 4);
    EXPECT_EQ(skipped.gradient, 0.003);
    EXPECT_EQ(skipped.rank, -1);

    const std::string se = mlfs::se_not_written_line("a.vcov_observed", "a.vcov_robust", "v2 has rank 4 of 5");
    EXPECT_EQ(se, "\nMLFS_SE=observed: a.vcov_observed and a.vcov_robust not written: v2 has rank 4 of 5.\n");
    EXPECT_EQ(scanned(se).se_not_written, se.substr(1, se.size() - 2));
}

TEST(RunLines, OtherLinesSayNothing) {
    const RunLines r = scanned("\nMLFS_ACCEL=squarem: 18 passes, 6 cycles\nMLFS_ACCEL=newton: 3 passes; "
                               "converged\nv2 has rank 4 of 5\npass 3  log-likelihood -10.5\n");
    EXPECT_FALSE(r.squarem || r.newton);
    EXPECT_EQ(r.cycles, -1);
    EXPECT_EQ(r.rank, -1);
    EXPECT_EQ(r.se_not_written, "");
}

}  // namespace
