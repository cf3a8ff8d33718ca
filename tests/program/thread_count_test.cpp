// The default thread rules: one loop thread per kWorkPerThread of a pass's
// work, at least one, at most the cores; a second reader of the level-1
// files for large files only; an explicit MLFS_THREADS always obeyed.
#include "program/thread_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace mlfs;

TEST(ThreadCount, PassWorkWeighsRecordsByTheirCoefficientsAndUnitsByTheSquareOfD2) {
    // mlmRev's Exam: 65 schools, 4,059 pupils, a random intercept and slope.
    EXPECT_EQ(pass_work(65, 4059, 0, 2, 0, 2), 4059 * 2 + 65 * 4);
    // sim's shape: qR = qC = 2, d2 = 5; the counts of 2^31 records do not overflow.
    EXPECT_EQ(pass_work(1000, 10000, 9000, 2, 2, 5), 10000 * 2 + 9000 * 2 + 1000 * 25);
    EXPECT_EQ(pass_work(2000000000, 2000000000, 2000000000, 8, 8, 9),
              2000000000L * 8 + 2000000000L * 8 + 2000000000L * 81);
}

TEST(ThreadCount, TheDefaultIsOneThreadPerWorkPerThreadWithinTheCores) {
    const int cores = cores_available();
    struct Case {
        long work;
        int threads;
    } cases[] = {
        {0, 1},
        {kWorkPerThread - 1, 1},
        {pass_work(65, 4059, 0, 2, 0, 2), 1},  // Exam runs on one thread
        {2 * kWorkPerThread - 1, 1},
        {2 * kWorkPerThread, std::min(2, cores)},
        {7 * kWorkPerThread + 5, std::min(7, cores)},
        {kWorkPerThread * 100000, cores},
    };
    for (const Case& c : cases) EXPECT_EQ(default_loop_threads(c.work), c.threads) << "work " << c.work;
}

TEST(ThreadCount, MlfsThreadsIsObeyedWhateverTheWork) {
    const char* saved = std::getenv("MLFS_THREADS");
    ::setenv("MLFS_THREADS", "7", 1);
    EXPECT_EQ(thread_count(), 7);
    EXPECT_EQ(loop_thread_count(thread_count(), 0), 7);
    ::unsetenv("MLFS_THREADS");
    EXPECT_EQ(loop_thread_count(7, 0), 1);
    EXPECT_EQ(loop_thread_count(7, kWorkPerThread * 100000), cores_available());
    if (saved != nullptr) ::setenv("MLFS_THREADS", saved, 1);
}

TEST(ThreadCount, TheLevel1FilesAreReadOnTwoThreadsWhenBothAreLarge) {
    const char* saved = std::getenv("MLFS_THREADS");
    ::unsetenv("MLFS_THREADS");
    EXPECT_EQ(read_thread_count(15, 0), 1);
    EXPECT_EQ(read_thread_count(15, kReadBytesForTwo - 1), 1);
    EXPECT_EQ(read_thread_count(15, kReadBytesForTwo), 2);
    ::setenv("MLFS_THREADS", "3", 1);
    EXPECT_EQ(read_thread_count(3, 0), 3);  // the reader starts a second thread for any count above 1
    ::setenv("MLFS_THREADS", "1", 1);
    EXPECT_EQ(read_thread_count(1, kReadBytesForTwo), 1);
    if (saved != nullptr) ::setenv("MLFS_THREADS", saved, 1);
    else ::unsetenv("MLFS_THREADS");
}
