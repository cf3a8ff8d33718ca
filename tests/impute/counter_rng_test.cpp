// The generator against its published known answers, the layout of a stream's
// key, counter and words, and the uniforms' edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "impute/counter_rng.h"
#include "impute/normal_quantile.h"

using namespace mlfs;

namespace {

// The known-answer vectors of Philox4x32-10 from Random123's
// tests/kat_vectors (github.com/DEShawResearch/random123, commit 9545ff6),
// the three "philox4x32 10" lines: counter (4 words), key (2), output (4).
// The third is the "pi" vector: the counter and key are the hexadecimal
// digits of pi.
struct KnownAnswer {
    PhiloxCounter counter;
    PhiloxKey key;
    PhiloxCounter output;
};
const KnownAnswer kKnownAnswers[] = {
    {{0x00000000, 0x00000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000},
     {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
    {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}, {0xffffffff, 0xffffffff},
     {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
    {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344}, {0xa4093822, 0x299f31d0},
     {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
};

TEST(Philox, KnownAnswers) {
    for (const KnownAnswer& k : kKnownAnswers) EXPECT_EQ(philox4x32_10(k.counter, k.key), k.output);
}

// The normals of block `block` of the stream keyed by (seed, m, id, tag), from
// the generator itself: the layout a reader of the stream relies on.
std::vector<double> block_normals(std::uint64_t seed, std::uint32_t m, std::int32_t id, std::uint32_t tag,
                                  std::uint32_t block) {
    const PhiloxKey key{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
    const PhiloxCounter w = philox4x32_10({block, static_cast<std::uint32_t>(id), m, tag}, key);
    const std::uint64_t x0 = w[0] | static_cast<std::uint64_t>(w[1]) << 32;
    const std::uint64_t x1 = w[2] | static_cast<std::uint64_t>(w[3]) << 32;
    return {normal_quantile(uniform_of_word(x0)), normal_quantile(uniform_of_word(x1))};
}

TEST(NormalStream, KeyCounterAndWordOrder) {
    // The seed's two halves, a negative id and a tag all reach their words.
    const std::uint64_t seed = 0x0123456789abcdefull;
    NormalStream s(seed, 7u, -3, kUnitStream);
    for (std::uint32_t block = 0; block < 3; ++block) {
        const std::vector<double> want = block_normals(seed, 7u, -3, kUnitStream, block);
        EXPECT_EQ(s.next(), want[0]) << block;
        EXPECT_EQ(s.next(), want[1]) << block;
    }
    // Block 0 of the all-zero key is the first known answer: its words
    // 0xe169c58d6627e8d5 and 0x9b00dbd8bc57ac4c.
    NormalStream zero(0u, 0u, 0, kParameterStream);
    EXPECT_EQ(zero.next(), normal_quantile(uniform_of_word(0xe169c58d6627e8d5ull)));
    EXPECT_EQ(zero.next(), normal_quantile(uniform_of_word(0x9b00dbd8bc57ac4cull)));
}

TEST(NormalStream, EachPartOfTheKeyMakesItsOwnStream) {
    const std::uint64_t seed = 20240101u;
    struct Key {
        std::uint64_t seed;
        std::uint32_t m;
        std::int32_t id;
        std::uint32_t tag;
    };
    const Key keys[] = {{seed, 1, 0, kParameterStream}, {seed + (1ull << 32), 1, 0, kParameterStream},
                        {seed + 1, 1, 0, kParameterStream}, {seed, 2, 0, kParameterStream},
                        {seed, 1, 1, kParameterStream}, {seed, 1, 0, kUnitStream}};
    std::vector<std::vector<double>> draws;
    for (const Key& k : keys) {
        NormalStream s(k.seed, k.m, k.id, k.tag);
        std::vector<double> d;
        for (int i = 0; i < 4; ++i) d.push_back(s.next());
        draws.push_back(d);
    }
    for (size_t a = 0; a < draws.size(); ++a)
        for (size_t b = a + 1; b < draws.size(); ++b) EXPECT_NE(draws[a], draws[b]) << a << " " << b;
}

TEST(NormalStream, CopyContinuesTheSameDraws) {
    NormalStream s(99u, 3u, 12, kUnitStream);
    s.next();  // mid-block: the copy must carry the block's second word
    NormalStream t = s;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.next(), t.next()) << i;
}

TEST(UniformOfWord, EdgesAreExactAndSymmetric) {
    EXPECT_EQ(uniform_of_word(0u), 0x1p-53);
    EXPECT_EQ(uniform_of_word(~0ull), 1.0 - 0x1p-53);
    EXPECT_EQ(uniform_of_word(0xfffull), 0x1p-53);  // the low 12 bits are dropped
    EXPECT_EQ(uniform_of_word(1ull << 63), 0.5 + 0x1p-53);
    // Complementary words give complementary uniforms, exactly, and normals
    // of opposite sign to the last bit.
    for (std::uint64_t x : {0ull, 0x0123456789abcdefull, 0x7fffffffffffffffull, 0xfedcba9876543210ull}) {
        const double u = uniform_of_word(x), v = uniform_of_word(~x);
        EXPECT_EQ(u + v, 1.0) << x;
        EXPECT_EQ(normal_quantile(u), -normal_quantile(v)) << x;
    }
}

}  // namespace
