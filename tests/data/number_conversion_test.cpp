// Numbers read from data files must be the doubles that formatted input's
// %lf (strtod) gives, for every spelling: the reader converts plain
// decimals on a faster path and the rest through strtod.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/token_reader.h"
#include "data/value_reader.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Decimal spellings of many kinds: short and long mantissas, leading and
// trailing points, signs, exponents near the ends of the range (subnormal
// results included), halfway cases with 17 to 25 digits.
std::vector<std::string> spellings() {
    std::vector<std::string> v = {
        "0", "-0", "+0", "0.0", "-0.0", ".5", "-.5", "+.5", "5.", "-5.", "1e-3", "1E+3",
        "+2", "007", "0.1", "0.30000000000000004", "2.2250738585072011e-308",
        "2.2250738585072014e-308", "4.9406564584124654e-324", "2e-324", "1e-320",
        "1.7976931348623157e308", "9007199254740993", "9007199254740992.5",
        "0x1.8p1", "0X10", "1.00000000000000011102230246251565404236316680908203125",
        "123456789012345678901234567890", "-1.5e-10", "6.283185307179586"};
    std::mt19937_64 rng(42);
    for (int i = 0; i < 3000; ++i) {
        uint64_t r = rng();
        std::string s;
        if (r & 1) s += '-';
        int digits = 1 + static_cast<int>((r >> 1) % 25);
        int point = static_cast<int>((r >> 6) % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) s += '.';
            s += static_cast<char>('0' + (rng() % 10));
        }
        if ((r >> 12) % 3 == 0) {
            s += 'e';
            s += std::to_string(static_cast<int>((r >> 16) % 640) - 330);
        }
        v.push_back(s);
    }
    return v;
}

// The spellings whose value is finite (the others stop the run; see the
// bad-input table).
std::vector<std::string> finite_spellings() {
    std::vector<std::string> tokens;
    for (const auto& t : spellings())
        if (std::isfinite(std::strtod(t.c_str(), nullptr))) tokens.push_back(t);
    return tokens;
}

TEST(NumberConversion, CovariatesAreTheDoublesOfStrtod) {
    ScratchDir dir;
    const auto tokens = finite_spellings();
    std::string text;
    for (const auto& t : tokens) text += t + "\n";
    write_file(dir.path() / "numbers.dat", text);
    TokenReader in((dir.path() / "numbers.dat").c_str());
    for (const auto& t : tokens) {
        double expected = std::strtod(t.c_str(), nullptr);
        double got = -1.0;
        read_covariate(in, got);
        EXPECT_EQ(bits(got), bits(expected)) << t;
    }
}

TEST(NumberConversion, OutcomesAreTheDoublesOfStrtod) {
    ScratchDir dir;
    const auto tokens = finite_spellings();
    std::string text;
    for (const auto& t : tokens) text += t + " ";
    write_file(dir.path() / "numbers.dat", text);
    TokenReader in((dir.path() / "numbers.dat").c_str());
    for (const auto& t : tokens) {
        double got = -1.0;
        EXPECT_EQ(read_value(in, got), '0') << t;
        EXPECT_EQ(bits(got), bits(std::strtod(t.c_str(), nullptr))) << t;
    }
}

}  // namespace
