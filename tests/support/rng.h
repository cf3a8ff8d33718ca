// A small deterministic generator for test data (splitmix64, Box-Muller
// normals): the same stream on every platform and standard library.
#pragma once

#include <cmath>
#include <cstdint>

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    double uniform() {  // in (0, 1)
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int from_to(int lo, int hi) { return lo + static_cast<int>(uniform() * (hi - lo + 1)); }
    int below(int n) { return static_cast<int>(uniform() * n); }
    double normal() {
        double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t state_;
};
