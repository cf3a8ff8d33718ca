// The token rules of outcome values, IDs and covariates, read from small
// files through a TokenReader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/token_reader.h"
#include "data/value_reader.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

std::uint64_t bits(double x) {
    // Comparing bit patterns tells apart doubles that == calls equal, such as 0.0 and -0.0, and
    // lets a NaN match itself.
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(MissingValue, HasTheFixedBitPattern) {
    EXPECT_EQ(bits(MISSING_VALUE), 0xB80B38FB9DAA78E4ull);
}

// One read from the stream: an outcome read with read_value, observed ('0')
// or missing ('1'), or a covariate ('c').
struct Read {
    char kind;
    double value = 0.0;
};

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<Read> reads;  // every read; the file must then be at its end
};

// The value stays 0.0 and is not compared: for kind '1' the test looks at the bits of
// MISSING_VALUE instead.
const Read M{'1'};
Read O(double x) { return {'0', x}; }
Read C(double x) { return {'c', x}; }

// A token that starts with a letter is missing, even inf, which strtod would take as a number; so
// is a sign or point with no digit after it. In number_across_buffer_refill the 65534 blanks put
// '-' at offset 65534 and '.' at 65536, so the number straddles the 64 KiB mark.
std::vector<TokenCase> token_cases() {
    return {
        {"observed_numbers", "-3.5 +2 .5 -.5 7 1e-3 1.\n",
         {O(-3.5), O(2.0), O(0.5), O(-0.5), O(7.0), O(1e-3), O(1.0)}},
        {"missing_marks", "NA na NaN ? * x12 . - +\n", {M, M, M, M, M, M, M, M, M}},
        {"inf_and_nan_begin_with_letters", "inf nan Infinity\n", {M, M, M}},
        {"covariates_after_missing_outcome", "NA 1.5 -2\n", {M, C(1.5), C(-2.0)}},
        {"number_after_missing_mark", "x12 3\n", {M, O(3.0)}},
        {"lone_sign_then_number", "- 4 . .25\n", {M, O(4.0), M, O(0.25)}},
        {"tabs_cr_blank_lines", "\t-3.5\r\n\r\n\n \v\f+2\r\n\n\t", {O(-3.5), O(2.0)}},
        {"one_line_without_line_end", "7 NA 2.5", {O(7.0), M, C(2.5)}},
        {"lone_sign_at_end_of_file", "4 -", {O(4.0), M}},
        {"lone_point_at_end_of_file", ".", {M}},
        {"number_across_buffer_refill", std::string(65534, ' ') + "-3.25 8\n", {O(-3.25), O(8.0)}},
        {"mark_longer_than_buffer", std::string(200000, 'x') + " 7\n", {M, O(7.0)}},
        {"mark_longer_than_any_token", std::string(3 << 20, 'x') + "\t7\n", {M, O(7.0)}},
    };
}

class ReadValue : public testing::TestWithParam<TokenCase> {};

TEST_P(ReadValue, ReadsEachTokenByTheRule) {
    const TokenCase& c = GetParam();
    ScratchDir dir;
    const std::string path = (dir.path() / "values.dat").string();
    write_file(path, c.text);
    TokenReader in(path.c_str());
    for (size_t i = 0; i < c.reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i));
        const Read& want = c.reads[i];
        // Reset before each read to a value no case expects, so a call that returns the right kind
        // but stores nothing fails.
        double x = 12345.0;
        if (want.kind == 'c') {
            read_covariate(in, x);
            EXPECT_EQ(x, want.value);
        } else {
            EXPECT_EQ(read_value(in, x), want.kind);
            if (want.kind == '1')
                EXPECT_EQ(bits(x), bits(MISSING_VALUE));
            else
                EXPECT_EQ(x, want.value);
        }
    }
    // A token left here means that the reads consumed less of the text than the case lists.
    std::string_view rest;
    EXPECT_FALSE(in.next(rest)) << "left over: " << rest;
}

// gtest builds test names from these strings, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Tokens, ReadValue, testing::ValuesIn(token_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRecordId, ReadsWholeNumbersAndCountsRecords) {
    ScratchDir dir;
    const std::string path = (dir.path() / "ids.dat").string();
    write_file(path, "007 -2147483648\n+2147483647 0\n");
    TokenReader in(path.c_str());
    std::vector<int> ids;
    int id = 0;
    while (read_record_id(in, id)) ids.push_back(id);
    // The smallest int is written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(ids, (std::vector<int>{7, -2147483647 - 1, 2147483647, 0}));
    // Two IDs on one line count as two records; the fifth call, which meets the end of the file,
    // adds nothing.
    EXPECT_EQ(in.record, 4);
}

}  // namespace
