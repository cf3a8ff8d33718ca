#include "impute/counter_rng.h"

#include "impute/normal_quantile.h"

namespace mlfs {

namespace {

constexpr std::uint32_t kM0 = 0xD2511F53u, kM1 = 0xCD9E8D57u;  // round multipliers
constexpr std::uint32_t kW0 = 0x9E3779B9u, kW1 = 0xBB67AE85u;  // Weyl increments of the key
constexpr int kRounds = 10;

// One round: the two products' high halves, xored with the other words and
// the key, and their low halves, permuted as the generator defines.
PhiloxCounter philox_round(const PhiloxCounter& c, const PhiloxKey& k) {
    const std::uint64_t p0 = static_cast<std::uint64_t>(kM0) * c[0];
    const std::uint64_t p1 = static_cast<std::uint64_t>(kM1) * c[2];
    const auto hi0 = static_cast<std::uint32_t>(p0 >> 32), lo0 = static_cast<std::uint32_t>(p0);
    const auto hi1 = static_cast<std::uint32_t>(p1 >> 32), lo1 = static_cast<std::uint32_t>(p1);
    return {hi1 ^ c[1] ^ k[0], lo1, hi0 ^ c[3] ^ k[1], lo0};
}

}  // namespace

PhiloxCounter philox4x32_10(PhiloxCounter ctr, PhiloxKey key) {
    // The key is bumped before every round but the first.
    ctr = philox_round(ctr, key);
    for (int r = 1; r < kRounds; ++r) {
        key[0] += kW0;
        key[1] += kW1;
        ctr = philox_round(ctr, key);
    }
    return ctr;
}

double uniform_of_word(std::uint64_t x) {
    // k < 2^52, so k + 0.5 and the scaling by a power of two are exact.
    const double k = static_cast<double>(x >> 12);
    return (k + 0.5) * 0x1p-52;
}

NormalStream::NormalStream(std::uint64_t seed, std::uint32_t m, std::int32_t id, std::uint32_t tag)
    : key_{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)},
      counter_{0u, static_cast<std::uint32_t>(id), m, tag} {}

double NormalStream::next() {
    if (used_ == 2) {
        const PhiloxCounter w = philox4x32_10(counter_, key_);
        words_[0] = w[0] | static_cast<std::uint64_t>(w[1]) << 32;
        words_[1] = w[2] | static_cast<std::uint64_t>(w[3]) << 32;
        ++counter_[0];
        used_ = 0;
    }
    return normal_quantile(uniform_of_word(words_[used_++]));
}

}  // namespace mlfs
