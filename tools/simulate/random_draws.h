// Random draws of the simulator, made from the raw 64-bit output of
// std::mt19937_64 only, so that a seed gives the same data set with every
// standard library (the std distributions may differ between them).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

class RandomDraws {
public:
    explicit RandomDraws(std::uint64_t seed) : gen_(seed) {}

    // Uniform on [0, 1), 53 random bits.
    double uniform() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }

    // Uniform on (0, 1]: safe to take the logarithm of.
    double uniform_positive() { return static_cast<double>((gen_() >> 11) + 1) * 0x1.0p-53; }

    // Uniform integer on [0, n), n > 0, without modulo bias.
    std::uint64_t below(std::uint64_t n) {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        std::uint64_t x = gen_();
        while (x >= limit) x = gen_();
        return x % n;
    }

    // Standard normal by the Box-Muller transform; the second value of each
    // pair is kept for the next call.
    double normal() {
        if (have_spare_) {
            have_spare_ = false;
            return spare_;
        }
        const double r = std::sqrt(-2.0 * std::log(uniform_positive()));
        const double t = 6.283185307179586 * uniform();
        spare_ = r * std::sin(t);
        have_spare_ = true;
        return r * std::cos(t);
    }

    // Poisson with the given mean (0 <= mean <= 500) by inversion of the
    // distribution function.
    int poisson(double mean) {
        if (mean <= 0.0) return 0;
        const double u = uniform();
        double p = std::exp(-mean);
        double F = p;
        int k = 0;
        while (u >= F && p > 0.0) {
            ++k;
            p = p * mean / k;
            F = F + p;
        }
        return k;
    }

private:
    std::mt19937_64 gen_;
    double spare_ = 0.0;
    bool have_spare_ = false;
};
