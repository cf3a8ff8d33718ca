// What a run leaves when something outside it fails: a console that cannot
// be written, a disk that fills while the files are written, a second run
// in the same folder, memory or threads that the system will not give, and
// the files of an earlier run. A run either finishes with every file whole
// and status 0, or stops with a message and status 1, its seven files empty,
// no result or temporary files, and no earlier run's results left to be
// taken for its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "profile/model_profile.h"
#include "run_helpers.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/sanitizer.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

const std::string kStem = ModelProfile::name;

// Runs `script` with /bin/sh in `dir`; every "$P" in it is the estimator's
// command.
ProgramRun shell(const fs::path& dir, std::string script,
                 const std::vector<std::string>& env = {}) {
    for (size_t at = script.find("\"$P\""); at != std::string::npos; at = script.find("\"$P\""))
        script.replace(at, 4, estimator_command());
    return run_program("/bin/sh", {"-c", script}, dir, env);
}

bool all_empty(const fs::path& dir, const std::vector<std::string>& files) {
    for (const std::string& f : files)
        if (!fs::exists(dir / f) || fs::file_size(dir / f) != 0) return false;
    return true;
}

// The state of a folder after a run that stopped: its inputs, the seven
// files empty, nothing else (in particular no result or temporary file).
void expect_stopped_run(const fs::path& dir, const std::vector<std::string>& extra = {}) {
    std::set<std::string> expected;
    for (const auto& group : {input_files(), output_files(), extra})
        expected.insert(group.begin(), group.end());
    EXPECT_EQ(files_in(dir), expected);
    EXPECT_TRUE(all_empty(dir, output_files()));
}

TEST(OutputFaults, AConsoleThatCannotBeWrittenIsAFailedRun) {
    ScratchDir dir;
    copy_inputs(fixture_dir(), dir.path());
    ProgramRun run = shell(dir.path(), "\"$P\" > /dev/full 2> err.txt");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(read_file(dir.path() / "err.txt"),
              estimator_name() +
                  ": cannot write standard output: the console log of the run is incomplete\n");
    // The run itself finished: its files are the stored run's.
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group)
            EXPECT_EQ(read_file(dir.path() / f), read_file(fixture_dir() / "expected" / f)) << f;
}

// Results, covariance files and temporary files of an earlier run are gone
// once a new run has started, even when it stops.
TEST(OutputFaults, AStoppedRunLeavesNoEarlierResults) {
    ScratchDir dir;
    copy_inputs(fixture_dir(), dir.path());
    std::vector<std::string> earlier = result_files();
    for (const char* ext : {".vcov_observed", ".vcov_robust"}) earlier.push_back(kStem + ext);
    for (std::string f : std::vector<std::string>(earlier)) earlier.push_back(f + ".tmp");
    earlier.push_back(kStem + ".out.tmp");
    for (const std::string& f : earlier) write_file(dir.path() / f, "1 2 3\n");
    for (const std::string& f : output_files()) write_file(dir.path() / f, "earlier\n");
    fs::remove(dir.path() / ModelProfile::file_L1C);
    ProgramRun run = run_estimator_in(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, std::string("\nCannot open input file ") + ModelProfile::file_L1C + "!\n");
    write_file(dir.path() / ModelProfile::file_L1C, "");
    expect_stopped_run(dir.path());
}

// A symbolic link, a FIFO or a folder planted under the name of one of the
// seven files: the run stops at start-up with the message of a file it
// cannot create, and nothing is written through the name (regression: the
// seven were opened for writing through a link, and its target emptied at
// start-up).
TEST(OutputFaults, TheSevenFilesRefuseLinksAndSpecialFiles) {
    ScratchDir outside;
    const fs::path kept = outside.path() / "kept.txt", absent = outside.path() / "absent.txt";
    const struct {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& kept, const fs::path& absent);
    } kinds[] = {
        {"a link to a file outside", [](const fs::path& at, const fs::path& k,
                                        const fs::path&) { fs::create_symlink(k, at); }},
        {"a link that leads nowhere", [](const fs::path& at, const fs::path&,
                                         const fs::path& a) { fs::create_symlink(a, at); }},
        {"a FIFO", [](const fs::path& at, const fs::path&,
                      const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& at, const fs::path&,
                        const fs::path&) { fs::create_directory(at); }},
    };
    for (const auto& kind : kinds)
        for (const std::string& name : output_files()) {
            SCOPED_TRACE(name + " is " + kind.what);
            write_file(kept, "not the run's\n");
            ScratchDir dir;
            copy_inputs(fixture_dir(), dir.path());
            kind.plant(dir.path() / name, kept, absent);
            const std::set<std::string> before = files_in(dir.path());
            // timeout: a run that waits on the FIFO fails instead of hanging.
            ProgramRun run = shell(dir.path(), "exec timeout 60 \"$P\"");
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(run.output, "\nCannot create output file " + name + "!\n");
            EXPECT_EQ(read_file(kept), "not the run's\n");
            EXPECT_FALSE(fs::exists(absent));
            // The planted name is as it was; the seven before it are created empty.
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir.path() / name)));
            std::set<std::string> expected = before;
            for (const std::string& f : output_files()) {
                if (f == name) break;
                expected.insert(f);
            }
            EXPECT_EQ(files_in(dir.path()), expected);
        }
}

// A disk that fills while the files are written: the run stops with the
// name of the file it could not write, and none of the ten is in place.
// Free space from a few bytes to most of what the files need.
// Fills the small file system at `disk` with a file "fill", then gives back
// `room` bytes of it (whole pages: tmpfs counts pages).
void fill_disk_but(const fs::path& disk, std::uintmax_t room) {
    std::string block(4096, 'x');
    std::FILE* fill = std::fopen((disk / "fill").c_str(), "w");
    ASSERT_NE(fill, nullptr);
    while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() &&
           std::fflush(fill) == 0) {
    }
    std::fclose(fill);
    fs::resize_file(disk / "fill", fs::file_size(disk / "fill") - room / 4096 * 4096);
}

TEST(OutputFaults, AFullDiskLeavesTheSevenFilesEmptyAndNoResults) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ScratchDir dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    // What a whole run writes.
    ScratchDir whole;
    copy_inputs(fixture_dir(), whole.path());
    ASSERT_EQ(run_estimator_in(whole.path()).exit_status, 0);
    std::uintmax_t needed = 0;
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group) needed += fs::file_size(whole.path() / f);

    int failed = 0;
    for (std::uintmax_t room : {std::uintmax_t{0}, needed / 8, needed / 2, needed - needed / 8}) {
        SCOPED_TRACE("free bytes " + std::to_string(room));
        for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
        const fs::path run_dir = disk / "run";
        fs::create_directory(run_dir);
        copy_inputs(fixture_dir(), run_dir);
        ASSERT_NO_FATAL_FAILURE(fill_disk_but(disk, room));
        ProgramRun run = run_estimator_in(run_dir);
        if (run.exit_status == 0) continue;
        ++failed;
        EXPECT_EQ(run.exit_status, 1);
        const std::string tail = run.output.substr(run.output.rfind("\nCannot "));
        EXPECT_TRUE(tail.rfind("\nCannot write output file ", 0) == 0 ||
                    tail.rfind("\nCannot create output file ", 0) == 0)
            << tail;
        expect_stopped_run(run_dir);
    }
    EXPECT_GE(failed, 3);
}

// mlfs_summary on the folder of a run: its exit status and standard error.
ProgramRun summary_of(const fs::path& dir) {
    return run_program("/bin/sh",
                       {"-c", std::string("'") + MLFS_SUMMARY + "' --profile '" + MLFS_DESCRIPTION +
                                  "' 2>&1 >/dev/null"},
                       dir);
}

// What a run leaves when a write after the ten files fails: the report
// empty, so that neither mlfs_summary nor R takes the folder for a finished
// run (regression: the ten files were in place and read as a finished run).
void expect_unfinished_run(const fs::path& dir) {
    EXPECT_EQ(fs::file_size(dir / (kStem + ".out")), 0u);
    EXPECT_FALSE(fs::exists(dir / (kStem + ".out.tmp")));
    const ProgramRun summary = summary_of(dir);
    EXPECT_EQ(summary.exit_status, 1);
    EXPECT_NE(summary.output.find(kStem + ".out is empty: the run that created it stopped"),
              std::string::npos)
        << summary.output;
}

// A covariance or imputation file that cannot be created (a folder where its
// temporary file goes).
TEST(OutputFaults, ALastFileThatCannotBeWrittenLeavesNoFinishedRun) {
    const struct {
        const char* file;  // after the profile's name
        std::vector<std::string> env;
    } cases[] = {
        {".vcov_observed", {"MLFS_SE=observed"}},
        {".vcov_robust", {"MLFS_SE=observed"}},
        {".imp_L2", {"MLFS_IMPUTE=2", "MLFS_IMPUTE_METHOD=fixed"}},
        {".imp_theta", {"MLFS_IMPUTE=2", "MLFS_IMPUTE_METHOD=fixed"}},
    };
    for (const auto& c : cases) {
        const std::string file = kStem + c.file;
        SCOPED_TRACE(file);
        ScratchDir dir;
        copy_inputs(fixture_dir(), dir.path());
        // A finished run's folder is a finished run's, before the fault.
        ASSERT_EQ(run_estimator_in(dir.path(), c.env).exit_status, 0);
        ASSERT_EQ(summary_of(dir.path()).exit_status, 0);
        fs::create_directories(dir.path() / (file + ".tmp") / "in the way");
        ProgramRun run = run_estimator_in(dir.path(), c.env);
        EXPECT_EQ(run.exit_status, 1);
        const std::string tail = "\nCannot create output file " + file + "!\n";
        ASSERT_GE(run.output.size(), tail.size());
        EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail);
        expect_unfinished_run(dir.path());
    }
}

// A disk that fills while the covariance files are written, once the ten
// are: the run stops with the name of the file, and the report stays empty.
TEST(OutputFaults, AFullDiskAfterTheTenFilesLeavesNoFinishedRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ScratchDir dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::vector<std::string> env = {"MLFS_SE=observed"};
    // What a whole run writes, in pages (tmpfs counts whole pages).
    ScratchDir whole;
    copy_inputs(fixture_dir(), whole.path());
    ASSERT_EQ(run_estimator_in(whole.path(), env).exit_status, 0);
    const auto pages = [&](const std::string& f) { return (fs::file_size(whole.path() / f) + 4095) / 4096; };
    std::uintmax_t ten = 0, covariances = 0;
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group) ten += pages(f);
    for (const char* ext : {".vcov_observed", ".vcov_robust"}) covariances += pages(kStem + ext);

    int failed = 0;
    for (std::uintmax_t extra = 0; extra < covariances; ++extra) {
        const std::uintmax_t room = (ten + extra) * 4096;
        SCOPED_TRACE("free bytes " + std::to_string(room));
        for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
        const fs::path run_dir = disk / "run";
        fs::create_directory(run_dir);
        copy_inputs(fixture_dir(), run_dir);
        ASSERT_NO_FATAL_FAILURE(fill_disk_but(disk, room));
        ProgramRun run = run_estimator_in(run_dir, env);
        if (run.exit_status == 0) continue;
        EXPECT_EQ(run.exit_status, 1);
        const std::string tail = run.output.substr(run.output.rfind("\nCannot "));
        if (tail.find(".vcov_") == std::string::npos) continue;  // the ten did not fit
        ++failed;
        EXPECT_EQ(tail.rfind("\nCannot write output file ", 0), 0u) << tail;
        expect_unfinished_run(run_dir);
    }
    EXPECT_GE(failed, 1);
}

// A second run in a folder that a run holds stops at once and changes
// nothing there.
TEST(OutputFaults, ASecondRunInTheSameFolderStopsAndTouchesNothing) {
    ScratchDir dir;
    copy_inputs(fixture_dir(), dir.path());
    ASSERT_EQ(run_estimator_in(dir.path()).exit_status, 0);
    std::vector<std::string> before;
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group) before.push_back(read_file(dir.path() / f));
    const std::set<std::string> names = files_in(dir.path());

    const int held = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ProgramRun second = run_estimator_in(dir.path());
    ::close(held);
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_EQ(second.output,
              "\nAnother run is writing its output files in this folder: wait until it has "
              "ended, or run in another folder!\n");
    EXPECT_EQ(files_in(dir.path()), names);
    size_t k = 0;
    for (const auto& group : {output_files(), result_files()})
        for (const std::string& f : group) EXPECT_EQ(read_file(dir.path() / f), before[k++]) << f;
    // Once the lock is released a run goes ahead.
    EXPECT_EQ(run_estimator_in(dir.path()).exit_status, 0);
}

// Memory that runs out anywhere in a run: under a range of limits on the
// address space, a run either finishes or stops with one line saying what
// it was doing (or the matrix allocator's own line), never with an abort.
TEST(OutputFaults, OutOfMemoryEndsWithAMessage) {
    if (kSanitized) GTEST_SKIP() << "not under a sanitizer";
    ScratchDir dir;
    copy_inputs(fixture_dir(), dir.path());
    std::vector<int> limits_kb;
    for (int kb = 4096; kb < 16384; kb += 256) limits_kb.push_back(kb);
    for (int kb = 16384; kb <= 65536; kb += 4096) limits_kb.push_back(kb);
    int stopped = 0;
    for (int kb : limits_kb) {
        SCOPED_TRACE("limit " + std::to_string(kb) + " kB");
        const std::set<std::string> before = files_in(dir.path());
        ProgramRun run = shell(dir.path(),
                               "ulimit -v " + std::to_string(kb) + " && exec \"$P\" 2>/dev/null",
                               {"MLFS_THREADS=1"});
        if (run.exit_status == 0) continue;
        if (run.exit_status == 127) continue;  // too little to load the program at all
        ++stopped;
        EXPECT_EQ(run.exit_status, 1);
        // The last line says so: ours, or the matrix allocator's own.
        const std::string& out = run.output;
        const size_t at = out.rfind('\n', out.size() - 2);
        const std::string last = at == std::string::npos ? out : out.substr(at + 1);
        EXPECT_TRUE(last.rfind("Out of memory while ", 0) == 0 ||
                    last == "temp alloc_mem failure!!!\n" || last == "alloc_mem failure!!!\n")
            << last;
        // A program stops before it touches the folder when it cannot even start.
        if (last.rfind("Out of memory while starting ", 0) == 0) {
            EXPECT_EQ(files_in(dir.path()), before);
            continue;
        }
        expect_stopped_run(dir.path());
    }
    EXPECT_GT(stopped, 0) << "no limit was low enough to stop a run";
}

TEST(OutputFaults, ThreadsThatCannotStartEndWithAMessage) {
    if (kSanitized) GTEST_SKIP() << "not under a sanitizer";
    ScratchDir dir;
    copy_inputs(fixture_dir(), dir.path());
    // 1024 thread stacks do not fit in 1 GB of address space; the data do.
    ProgramRun run = shell(dir.path(), "ulimit -v 1048576 && ulimit -s 8192 && exec \"$P\"",
                           {"MLFS_THREADS=1024"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "\nCannot start 1024 threads!\n");
    expect_stopped_run(dir.path());
}

}  // namespace
