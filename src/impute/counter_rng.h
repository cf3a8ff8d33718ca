// The random numbers of the imputations: Philox4x32-10, a counter-based
// generator (Salmon, Moraes, Dror and Shaw 2011, "Parallel random numbers: as
// easy as 1, 2, 3"), and the streams of standard normal draws made from it.
// A block of output is a pure function of its counter and key, so any stream
// can be started anywhere, on any thread, without shared state: the draws of
// imputation m for unit id never depend on which worker makes them or when.
#pragma once

#include <array>
#include <cstdint>

namespace mlfs {

using PhiloxCounter = std::array<std::uint32_t, 4>;
using PhiloxKey = std::array<std::uint32_t, 2>;

// The four output words of Philox4x32-10 for counter `ctr` under `key`.
PhiloxCounter philox4x32_10(PhiloxCounter ctr, PhiloxKey key);

// The uniform of a 64-bit word: its top 52 bits k as (k + 0.5) * 2^-52, in
// [2^-53, 1 - 2^-53]. Every value is exact, and the grid is symmetric about
// 1/2 (1 - u is on it too), so the normals made from it are symmetric to the
// last bit. (Taking 53 bits, (k + 0.5) * 2^-53 needs 54 bits for k >= 2^52:
// it would round, and to 1.0 at the top.)
double uniform_of_word(std::uint64_t x);

// The tags of the streams: tag 0 draws the parameters of an imputation (with
// id 0), tag 1 the missing values of a unit (with the unit's id).
inline constexpr std::uint32_t kParameterStream = 0;
inline constexpr std::uint32_t kUnitStream = 1;

// The standard normal draws of one stream, keyed by (seed, m, id, tag): the
// key is (seed's low 32 bits, seed's high 32 bits), the counter of block b is
// (b, (uint32) id, m, tag). Block b's four words w0..w3 make two 64-bit words,
// w0 | w1 << 32 and then w2 | w3 << 32; each gives one uniform and each
// uniform one normal, its quantile. Draws come block 0 first word, block 0
// second word, block 1, ...; a stream holds 2^33 draws (the block index is
// 32 bits), far more than any unit or parameter vector takes.
// A small value object: a copy continues with the same draws.
class NormalStream {
public:
    NormalStream(std::uint64_t seed, std::uint32_t m, std::int32_t id, std::uint32_t tag);

    // The next standard normal of the stream.
    double next();

private:
    PhiloxKey key_;
    PhiloxCounter counter_;    // counter_[0]: the next block to compute
    std::uint64_t words_[2]{};  // the current block's two 64-bit words
    int used_ = 2;              // words of the current block already drawn
};

}  // namespace mlfs
