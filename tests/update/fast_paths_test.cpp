// The zero-skipping products and the triangular S2 sum must give the very
// doubles of the plain toolkit operations they replace, including signed
// zeros, whatever the inputs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "matrix/matrix.h"
#include "matrix/ops.h"
#include "matrix/sparse_products.h"
#include "reference/estimate_S2I.h"
#include "reference/records.h"

using namespace mlfs;

namespace {

// Random entries, about half of them +0.0 or -0.0, the rest of mixed sign
// and magnitude (so that products can cancel exactly and round).
std::vector<double> sparse_values(std::mt19937_64& rng, int n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (auto& x : v) {
        // One draw supplies both the case and the value: r % 6 picks the case, higher bits make
        // the number.
        uint64_t r = rng();
        switch (r % 6) {
            case 0: x = 0.0; break;
            case 1: x = -0.0; break;
            // The shift leaves 24 bits, so the cast to int cannot overflow. The result is a whole
            // number from -3 to 3 (remainder 5 gives 2.0), and such small integers make exact
            // cancellation likely.
            case 2: x = static_cast<double>(static_cast<int>(r >> 40) % 7 - 3); break;
            // The top 53 bits over 2^53 lie in [0, 1), so the value lies in [-0.5, 0.5) before it
            // is scaled by a power of two from 2^-4 to 2^4.
            default: x = std::ldexp(static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5,
                                    static_cast<int>((r >> 3) % 9) - 4);
        }
    }
    return v;
}

void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // NaNs may differ in sign or payload, so any NaN matches any other.
        if (std::isnan(a[i])) {
            EXPECT_TRUE(std::isnan(b[i])) << "element " << i;
        } else {
            // Comparing bits tells 0.0 from -0.0, which == would treat as equal.
            EXPECT_EQ(std::bit_cast<uint64_t>(a[i]), std::bit_cast<uint64_t>(b[i]))
                << "element " << i << ": " << a[i] << " vs " << b[i];
        }
    }
}

TEST(SparseProducts, EqualMultThreeBitForBit) {
    std::mt19937_64 rng(20261222);
    struct Shape { int m, n, p, q; };
    for (Shape s : {Shape{k2, d2, d2, k2}, Shape{k2, d2, d2, 1}, Shape{3, 4, 5, 2}, Shape{1, 1, 1, 1}}) {
        for (int trial = 0; trial < 200; ++trial) {
            auto A = sparse_values(rng, s.m * s.n);
            auto B = sparse_values(rng, s.n * s.p);
            auto C = sparse_values(rng, s.p * s.q);
            // The 7.0 fill exposes a fast product that leaves elements unwritten or adds to old
            // contents.
            std::vector<double> plain(static_cast<size_t>(s.m * s.q)), fast(plain.size(), 7.0);
            mat_mult3(A.data(), B.data(), C.data(), plain.data(), s.m, s.n, s.p, s.q);
            mat_mult3_sparse_outer(A.data(), B.data(), C.data(), fast.data(), s.m, s.n, s.p, s.q);
            expect_same_bits(plain, fast);
        }
    }
}

TEST(SparseProducts, NonFiniteMiddleFactorFallsBackToThePlainProduct) {
    std::mt19937_64 rng(7);
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        auto A = sparse_values(rng, 6 * 3);
        auto B = sparse_values(rng, 3 * 3);
        auto C = sparse_values(rng, 3 * 4);
        // Index 4 is the centre of the 3 by 3 factor. Zero times infinity or NaN is NaN, so
        // skipping a zero of an outer factor would lose a NaN that the plain product yields.
        B[4] = bad;
        B[0] = 1e300;  // with `bad` = 1e300 the intermediate product overflows
        std::vector<double> plain(6 * 4), fast(6 * 4);
        mat_mult3(A.data(), B.data(), C.data(), plain.data(), 6, 3, 3, 4);
        mat_mult3_sparse_outer(A.data(), B.data(), C.data(), fast.data(), 6, 3, 3, 4);
        expect_same_bits(plain, fast);
    }
}

TEST(EstimateS2I, TriangularSumEqualsFullOuterProductsBitForBit) {
    std::mt19937_64 rng(99);
    const int units = 3 * npar;
    std::vector<L2Unit> list(static_cast<size_t>(units));
    for (int u = 0; u < units; ++u) {
        list[u] = L2Unit{};
        auto v = sparse_values(rng, npar);
        for (int i = 0; i < npar; ++i) list[u].Sj[i] = v[i] + (i == u % npar ? 1.0 : 0.0);
        // The vector has its final size already, so these links stay valid.
        list[u].next = (u + 1 < units) ? &list[u + 1] : nullptr;
    }
    Matrix S2 = alloc_mem(npar, npar);
    Matrix S2I = alloc_mem(npar, npar);
    estimate_S2I(list.data(), S2, S2I);

    // The reference adds full outer products in list order; rounding depends on the order of
    // additions, so another order could change bits.
    std::vector<double> plain(npar * npar, 0.0), work(npar * npar);
    for (const L2Unit& u : list) {
        mat_aat(u.Sj, work.data(), npar, 1);
        mat_add_to(work.data(), plain.data(), npar, npar);
    }
    // The whole square is compared, so both triangles of S2 must be filled.
    expect_same_bits(plain, std::vector<double>(S2[0], S2[0] + npar * npar));
    free_mem(S2);
    free_mem(S2I);
}

}  // namespace
