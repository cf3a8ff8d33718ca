// --version prints the program's name and the project's version, in any
// folder, whatever the folder holds.
#include <gtest/gtest.h>

#include "mlfs_version.h"
#include "summary_run.h"
#include "support/run_program.h"

TEST(SummaryVersion, PrintsTheProjectVersion) {
    ScratchDir dir;
    const SummaryRun r = run_summary(dir.path(), {"--version"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, "mlfs_summary " MLFS_VERSION "\n");
    EXPECT_EQ(r.err, "");
}
