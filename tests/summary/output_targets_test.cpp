// Where the summary writes: the CSV replaces a regular file whole (through
// a link, the file it names, keeping the link) and is written directly to
// anything else (a FIFO, a device), which it never replaces; a table that
// cannot be written to standard output is a failure.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "summary_run.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string expected_csv() { return read_file(fixture_dir(stored_sim) / "expected.csv"); }

TEST(OutputTargets, CsvThroughALinkReplacesItsTargetAndKeepsTheLink) {
    ScratchDir dir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    fs::create_directory(dir.path() / "tables");
    write_file(dir.path() / "tables" / "t.csv", "earlier\n");
    fs::create_symlink("tables/t.csv", dir.path() / "t.csv");
    SummaryRun r = run_summary(dir.path(), {"--csv", "t.csv"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "t.csv"));
    EXPECT_EQ(read_file(dir.path() / "tables" / "t.csv"), expected_csv());
    EXPECT_EQ(fs::directory_iterator(dir.path() / "tables")->path().filename(), "t.csv");
}

TEST(OutputTargets, CsvToAFifoIsWrittenIntoIt) {
    ScratchDir dir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    const fs::path fifo = dir.path() / "t.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader opens the FIFO as the summary opens it for writing.
    std::future<std::string> got = std::async(std::launch::async, [&] { return read_file(fifo); });
    SummaryRun r = run_summary(dir.path(), {"--csv", "t.csv"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(got.get(), expected_csv());
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(OutputTargets, CsvToADeviceThatFailsIsAnErrorAndTheDeviceStays) {
    ScratchDir dir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    SummaryRun r = run_summary(dir.path(), {"--csv", "/dev/full"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "mlfs_summary: cannot write the CSV file /dev/full\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(OutputTargets, AStandardOutputThatCannotBeWrittenIsAFailure) {
    ScratchDir dir, errdir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    const fs::path err = errdir.path() / "err.txt";
    for (const char* args : {"", "--version", "--help"}) {
        SCOPED_TRACE(args);
        ProgramRun p = run_program(
            "/bin/sh",
            {"-c", std::string("\"$0\" ") + args + " > /dev/full 2> \"" + err.string() + "\"",
             MLFS_SUMMARY},
            dir.path());
        EXPECT_EQ(p.exit_status, 1);
        EXPECT_EQ(read_file(err),
                  "mlfs_summary: cannot write standard output: its text is incomplete\n");
    }
}

}  // namespace
