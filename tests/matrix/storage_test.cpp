// Allocation of Matrix handles and the "%15.10f " printout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "matrix/matrix.h"
#include "matrix/ops.h"

using namespace mlfs;

namespace {

// Standard output is captured around each call because a null result alone would not show that
// nothing was printed.
TEST(AllocMem, DimensionBelowOneGivesNullSilently) {
    for (auto [rows, cols] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}, std::pair{-1, 3}}) {
        testing::internal::CaptureStdout();
        Matrix m = alloc_mem(rows, cols);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(m, nullptr) << rows << " x " << cols;
    }
    free_mem(nullptr);  // ignored
}

TEST(AllocMem, ZeroFilledContiguousRows) {
    for (auto [rows, cols] : {std::pair{1, 1}, std::pair{3, 4}, std::pair{89, 89}}) {
        Matrix m = alloc_mem(rows, cols);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < rows; ++i) {
            // Rows lie end to end from m[0], so the block can be used as one flat row-major array:
            // in the 3 x 4 case m[2] is m[0] + 8.
            EXPECT_EQ(m[i], m[0] + static_cast<long>(i) * cols);
            for (int j = 0; j < cols; ++j) EXPECT_EQ(m[i][j], 0.0);
        }
        // A matrix of one row has no m[1] to read.
        if (rows > 1) {
            EXPECT_EQ(m[1] - m[0], cols);
        }
        free_mem(m);
    }
}

// Everything that mat_fprint writes for A (m x n).
std::string fprint(const std::vector<double>& A, int m, int n) {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* f = open_memstream(&buf, &len);
    mat_fprint(f, A.data(), m, n);
    // The stream sets buf and len only when it is flushed or closed, so the text is taken after
    // this call. The buffer then belongs to the caller, who frees it.
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

TEST(MatFprint, FormatPerElementAndRow) {
    struct Case {
        const char* what;
        std::vector<double> A;
        int m, n;
        const char* text;
    };
    // Each element is padded to 15 characters and followed by a blank, also at the end of a row:
    // 0.5 prints as 12 characters after three blanks. A row without columns still gives its line
    // end.
    const std::vector<Case> cases = {
        {"one row", {0.5, -2}, 1, 2, "   0.5000000000   -2.0000000000 \n"},
        {"two rows", {1, 2, 3, 4}, 2, 2,
         "   1.0000000000    2.0000000000 \n   3.0000000000    4.0000000000 \n"},
        // Wider than 15 characters: no padding, nothing cut.
        {"wide numbers", {123456.5, -1234567.25}, 1, 2, "123456.5000000000 -1234567.2500000000 \n"},
        {"negative zero", {-0.0}, 1, 1, "  -0.0000000000 \n"},
        {"rounding to 10 decimals", {1.0 / 3, -2.0 / 3}, 2, 1, "   0.3333333333 \n  -0.6666666667 \n"},
        {"no columns", {}, 3, 0, "\n\n\n"},
        {"no rows", {}, 0, 4, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fprint(c.A, c.m, c.n), c.text) << c.what;
}

TEST(MatPrint, AppendsTheSameText) {
    const double A[] = {0.5, -2, 1.0 / 3, 1e6};
    std::string text = "before\n";
    mat_append(text, A, 2, 2);
    // The text already in the string must survive, and the rest must match mat_fprint character
    // for character.
    EXPECT_EQ(text, "before\n" + fprint({0.5, -2, 1.0 / 3, 1e6}, 2, 2));
}

}  // namespace
