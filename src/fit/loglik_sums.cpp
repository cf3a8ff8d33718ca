/*
 * Splits the units into consecutive blocks, lets each pool job sum one block into its own
 * BlockSums, and then adds the blocks on the calling thread. Jobs share no sums, so they need no
 * locking. Matrices are accumulated as upper triangles and mirrored once at the end.
 */
#include "fit/loglik_sums.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "cluster/theta.h"

namespace mlfs {

namespace {

// At most this many blocks, of at least kLeastBlock units, whatever the
// threads: the blocks' sums are kept until all are done.
constexpr size_t kMostBlocks = 256;
constexpr size_t kLeastBlock = 32;

// One block's sums: f, g, H and B (upper triangles).
struct BlockSums {
    double f = 0.0;
    std::vector<double> g, H, B;
    // List position of the unit that stopped the block, or -1.
    long bad = -1;
};

}  // namespace

GeneralPoint point_of_theta(const Dims& dm, const double* theta) {
    ModelValues v = unpack_theta(dm, theta);
    return GeneralPoint{std::move(v.alpha), std::move(v.v2), {std::move(v.sig[0]), std::move(v.sig[1])}};
}

long sum_loglik(const Dims& dm, const UnitStore& store, WorkerPool& pool, const GeneralPoint& pt,
                bool outer, LoglikSums& sums) {
    const size_t J = store.units.size(), npar = static_cast<size_t>(dm.npar);
    // 10000 units give blocks of 40, hence 250 blocks; 1000 units would give 4, so the least size
    // 32 applies and makes 32 blocks.
    const size_t size = std::max(kLeastBlock, (J + kMostBlocks - 1) / kMostBlocks);
    const int nblocks = static_cast<int>((J + size - 1) / size);
    std::vector<BlockSums> blocks(static_cast<size_t>(nblocks));
    auto job = [&](int b) {
        BlockSums& bs = blocks[static_cast<size_t>(b)];
        bs.g.assign(npar, 0.0);
        bs.H.assign(npar * npar, 0.0);
        if (outer) bs.B.assign(npar * npar, 0.0);
        std::vector<double> s(npar);
        const size_t first = static_cast<size_t>(b) * size, end = std::min(J, first + size);
        for (size_t u = first; u < end; ++u) {
            double logl = 0.0;
            // The Hessian goes straight into the block's H, while the score comes back separately
            // because B needs each unit's own s.
            if (!general_unit_score_hessian(dm, store, u, pt, s.data(), bs.H.data(), &logl)) {
                bs.bad = static_cast<long>(u);
                return;
            }
            bs.f = bs.f + logl;
            for (size_t i = 0; i < npar; ++i) bs.g[i] = bs.g[i] + s[i];
            if (outer)
                for (size_t i = 0; i < npar; ++i)
                    for (size_t j = i; j < npar; ++j) bs.B[i * npar + j] = bs.B[i * npar + j] + s[i] * s[j];
        }
    };
    pool.run(nblocks, job);
    // Blocks cover ascending ranges and each stops at its first failure, so the first bad block
    // holds the first bad unit of the list. The caller's sums are still untouched here.
    for (const BlockSums& bs : blocks)
        if (bs.bad >= 0) return bs.bad;
    sums.f = 0.0;
    sums.g.assign(npar, 0.0);
    sums.H.assign(npar * npar, 0.0);
    sums.B.assign(outer ? npar * npar : 0, 0.0);
    for (const BlockSums& bs : blocks) {
        sums.f = sums.f + bs.f;
        for (size_t i = 0; i < npar; ++i) sums.g[i] = sums.g[i] + bs.g[i];
        for (size_t i = 0; i < npar; ++i)
            for (size_t j = i; j < npar; ++j) {
                sums.H[i * npar + j] = sums.H[i * npar + j] + bs.H[i * npar + j];
                if (outer) sums.B[i * npar + j] = sums.B[i * npar + j] + bs.B[i * npar + j];
            }
    }
    // Copies the upper triangle down; with npar 3, element 6 (row 2, column 0) takes element 2.
    for (size_t i = 0; i < npar; ++i)
        for (size_t j = 0; j < i; ++j) {
            sums.H[i * npar + j] = sums.H[j * npar + i];
            if (outer) sums.B[i * npar + j] = sums.B[j * npar + i];
        }
    return -1;
}

}  // namespace mlfs
