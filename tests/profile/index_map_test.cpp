// The symmetric index maps that number the distinct elements of v2.
#include <gtest/gtest.h>

#include <vector>

#include "profile/index_map.h"

using namespace mlfs;

namespace {

std::vector<int> map_of(int n) {
    std::vector<int> t(static_cast<size_t>(n * n), -1);
    build_index_map(t.data(), n);
    return t;
}

TEST(BuildIndexMap, FiveByFive) {
    // Row by row along the upper triangle, mirrored below.
    const std::vector<int> want = {
        0, 1, 2,  3,  4,   //
        1, 5, 6,  7,  8,   //
        2, 6, 9,  10, 11,  //
        3, 7, 10, 12, 13,  //
        4, 8, 11, 13, 14,
    };
    EXPECT_EQ(map_of(5), want);
}

TEST(BuildIndexMap, SevenBySeven) {
    const int n = 7;
    const std::vector<int> t = map_of(n);
    auto at = [&](int i, int j) { return t[static_cast<size_t>(i * n + j)]; };
    EXPECT_EQ(at(0, 6), 6);
    EXPECT_EQ(at(1, 1), 7);
    EXPECT_EQ(at(6, 6), 27);
    std::vector<int> seen(28, 0);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            EXPECT_EQ(at(i, j), i * n - i * (i - 1) / 2 + (j - i)) << i << "," << j;
            EXPECT_EQ(at(j, i), at(i, j)) << i << "," << j;
            ASSERT_GE(at(i, j), 0);
            ASSERT_LT(at(i, j), 28);
            ++seen[static_cast<size_t>(at(i, j))];
        }
    EXPECT_EQ(seen, std::vector<int>(28, 1));  // each of the 28 numbers once
}

TEST(BuildIndexMap, OneByOne) { EXPECT_EQ(map_of(1), std::vector<int>{0}); }

}  // namespace
