// A run's own files (Links::refuse): only an absent name or a regular file is
// replaced; a link, a FIFO or a folder under the name is left alone and the
// open fails at once, and a link planted while the file is written is
// replaced by the file, never written through.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/replacing_file.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

// Stops at the first failure: the && skips commit when fputs returns a negative value, so true
// means that both the write and the commit succeeded.
bool write_whole(ReplacingFile& f, const std::string& text) {
    return std::fputs(text.c_str(), f.get()) >= 0 && f.commit();
}

// Each kind is planted under the output name before the open. The checks then cover the failed
// open, the planted entry, the link's target and the temporary name.
TEST(ReplacingFile, ARunsFileRefusesLinksAndSpecialFiles) {
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each is handed
        // both targets and uses the one it needs, or none.
        void (*plant)(const fs::path& at, const fs::path& kept, const fs::path& absent);
        fs::file_type type;
    } kinds[] = {
        {"a link to a file", [](const fs::path& at, const fs::path& k,
                                const fs::path&) { fs::create_symlink(k, at); },
         fs::file_type::symlink},
        {"a link that leads nowhere", [](const fs::path& at, const fs::path&,
                                         const fs::path& a) { fs::create_symlink(a, at); },
         fs::file_type::symlink},
        {"a FIFO", [](const fs::path& at, const fs::path&,
                      const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"a folder", [](const fs::path& at, const fs::path&,
                        const fs::path&) { fs::create_directory(at); },
         fs::file_type::directory},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // New folders for each kind, so nothing planted in one round is met in the next. The link
        // targets lie in a second folder, apart from the output name.
        ScratchDir dir, outside;
        const fs::path name = dir.path() / "sim.out", kept = outside.path() / "kept.txt",
                       absent = outside.path() / "absent.txt";
        write_file(kept, "not the run's\n");
        // An ASSERT inside a plant lambda returns from the lambda only, so after a failed mkfifo
        // the checks below still run.
        kind.plant(name, kept, absent);
        ReplacingFile f;
        // For the FIFO this also tests that the call returns: a plain blocking open for writing
        // would wait for a reader, and there is none.
        EXPECT_FALSE(f.open(name.string(), Links::refuse));
        EXPECT_EQ(f.get(), nullptr);
        // symlink_status looks at the link itself. status would follow it and report the target's
        // type, or not_found for the link that leads nowhere.
        EXPECT_EQ(fs::symlink_status(name).type(), kind.type);
        EXPECT_EQ(read_file(kept), "not the run's\n");
        // Opening a dangling link for writing with creation would make its target, so this file's
        // absence shows that the link was not followed.
        EXPECT_FALSE(fs::exists(absent));
        EXPECT_FALSE(fs::exists(fs::path(temporary_name(name.string()))));
    }
}

TEST(ReplacingFile, ARunsFileReplacesARegularFileOrMakesANewOne) {
    ScratchDir dir;
    const fs::path earlier = dir.path() / "sim.alp", fresh = dir.path() / "sim.v2";
    write_file(earlier, "earlier\n");
    // Mode 0640 differs from the 0644 that a new file commonly gets under umask 022, so a
    // replacement that dropped the earlier file's mode would show below.
    fs::permissions(earlier, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const fs::path& name : {earlier, fresh}) {
        ReplacingFile f;
        ASSERT_TRUE(f.open(name.string(), Links::refuse)) << name;
        EXPECT_TRUE(write_whole(f, "new\n"));
        EXPECT_EQ(read_file(name), "new\n");
    }
    EXPECT_EQ(fs::status(earlier).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ReplacingFile, ALinkPlantedWhileTheFileIsWrittenIsReplacedNotFollowed) {
    ScratchDir dir, outside;
    const fs::path name = dir.path() / "l2res.out", kept = outside.path() / "kept.txt";
    write_file(kept, "not the run's\n");
    ReplacingFile f;
    ASSERT_TRUE(f.open(name.string(), Links::refuse));
    // The name was absent at the open, so the refusal there cannot catch this link. create_symlink
    // throws if the name exists, so the step also needs the open to have left the name uncreated
    // until commit.
    fs::create_symlink(kept, name);
    EXPECT_TRUE(write_whole(f, "the run's\n"));
    // Reading the name back would give the same text through a link, so the type is checked first
    // and the outside file's text last.
    EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular);
    EXPECT_EQ(read_file(name), "the run's\n");
    EXPECT_EQ(read_file(kept), "not the run's\n");
}

}  // namespace
