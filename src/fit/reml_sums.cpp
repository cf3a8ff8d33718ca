/*
 * Evaluates the REML criterion with its gradient and Hessian at one set of covariances. sum_reml
 * takes the joint sums at alpha0, inverts the information of alpha, steps to the GLS estimate and
 * takes the sums again there. sum_terms then adds up, over blocks of units run on the pool, what
 * the log-determinant's derivatives need, and the rest is small dense algebra on the totals. The
 * order matters: the inverse C must exist before the step and before sum_terms, which reads it for
 * every unit.
 */
#include "fit/reml_sums.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "matrix/quiet_cholesky.h"

namespace mlfs {

namespace {

// The blocks of loglik_sums: at most kMostBlocks of at least kLeastBlock
// units.
constexpr size_t kMostBlocks = 256;
constexpr size_t kLeastBlock = 32;

// One block's own totals, so that jobs share no sums while they run; bad is the list position of
// the unit that stopped the block, or -1.
struct TermBlock {
    std::vector<double> F, T;
    long bad = -1;
};

// F (nt x p x p) and T (nt x nt, full) summed over the units at pt.
long sum_terms(const Dims& dm, const UnitStore& store, WorkerPool& pool, const GeneralPoint& pt,
               const std::vector<double>& C, std::vector<double>& F, std::vector<double>& T) {
    const size_t J = store.units.size(), p = static_cast<size_t>(dm.nalpha);
    const size_t nt = static_cast<size_t>(dm.npar - dm.nalpha);
    // The size depends on J alone, never on the number of threads. For J = 1000 it is 32, giving
    // 32 blocks; for J = 10000 it is 40, giving 250.
    const size_t size = std::max(kLeastBlock, (J + kMostBlocks - 1) / kMostBlocks);
    const int nblocks = static_cast<int>((J + size - 1) / size);
    std::vector<TermBlock> blocks(static_cast<size_t>(nblocks));
    auto job = [&](int b) {
        TermBlock& tb = blocks[static_cast<size_t>(b)];
        tb.F.assign(nt * p * p, 0.0);
        tb.T.assign(nt * nt, 0.0);
        const size_t first = static_cast<size_t>(b) * size, end = std::min(J, first + size);
        for (size_t u = first; u < end; ++u)
            if (!general_unit_reml_terms(dm, store, u, pt, C.data(), tb.F.data(), tb.T.data())) {
                // The block stops here with its sums incomplete, which is harmless because the
                // totals are not formed once any block is bad.
                tb.bad = static_cast<long>(u);
                return;
            }
    };
    pool.run(nblocks, job);
    // Scanning in block order returns the lowest failing position, whichever job failed first in
    // time.
    for (const TermBlock& tb : blocks)
        if (tb.bad >= 0) return tb.bad;
    F.assign(nt * p * p, 0.0);
    T.assign(nt * nt, 0.0);
    for (const TermBlock& tb : blocks) {
        for (size_t k = 0; k < F.size(); ++k) F[k] = F[k] + tb.F[k];
        for (size_t i = 0; i < nt; ++i)
            for (size_t j = i; j < nt; ++j) T[i * nt + j] = T[i * nt + j] + tb.T[i * nt + j];
    }
    // Only the upper triangle was added up, so the lower one is filled from it.
    for (size_t i = 0; i < nt; ++i)
        for (size_t j = 0; j < i; ++j) T[i * nt + j] = T[j * nt + i];
    return -1;
}

// Joins the two parts into one theta, alpha first, the order that the indices p + t into g and H
// rely on below.
GeneralPoint point_at(const Dims& dm, const double* alpha, const double* cov) {
    std::vector<double> theta(static_cast<size_t>(dm.npar));
    std::copy(alpha, alpha + dm.nalpha, theta.begin());
    std::copy(cov, cov + (dm.npar - dm.nalpha), theta.begin() + dm.nalpha);
    return point_of_theta(dm, theta.data());
}

}  // namespace

// The fields of sums belong together only when reml_ok is returned: alpha is replaced before the
// later steps that can still fail.
long sum_reml(const Dims& dm, const UnitStore& store, WorkerPool& pool, const double* alpha0,
              const double* cov, RemlSums& sums) {
    const int p = dm.nalpha, npar = dm.npar, nt = npar - p;
    const size_t P = static_cast<size_t>(p), NT = static_cast<size_t>(nt);
    LoglikSums ls;
    long bad = sum_loglik(dm, store, pool, point_at(dm, alpha0, cov), false, ls);
    if (bad >= 0) return bad;
    // I_alpha = -H_alpha,alpha; it does not depend on alpha, so the block
    // of this first sum serves at alpha_hat too.
    std::vector<double> I(P * P), C(P * P);
    for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b) I[a * P + b] = -ls.H[a * npar + b];
    // With p = 0 there is nothing to invert, and the criterion reduces to the log-likelihood
    // itself.
    if (p > 0 && quiet_pd_inverse(I.data(), C.data(), p) >= 0) return reml_information_singular;
    // alpha0 must not point into sums.alpha, which is zeroed here before alpha0 is read.
    sums.alpha.assign(P, 0.0);
    for (int a = 0; a < p; ++a) {
        double t = 0.0;
        for (int b = 0; b < p; ++b) t = t + C[a * P + b] * ls.g[b];
        sums.alpha[a] = alpha0[a] + t;
    }
    bad = sum_loglik(dm, store, pool, point_at(dm, sums.alpha.data(), cov), false, ls);
    if (bad >= 0) return bad;
    // log det I_alpha from its Cholesky factor, pivots in order.
    double logdet = 0.0;
    {
        std::vector<double> L(P * P, 0.0);
        if (p > 0 && quiet_cholesky(I.data(), L.data(), p) >= 0) return reml_information_singular;
        // The determinant is the squared product of the factor's diagonal: for I = diag(4, 9) the
        // diagonal is 2, 3 and the sum is 2 log 2 + 2 log 3 = log 36.
        for (int i = 0; i < p; ++i) logdet = logdet + 2.0 * std::log(L[i * P + i]);
    }
    std::vector<double> F, T;
    bad = sum_terms(dm, store, pool, point_at(dm, sums.alpha.data(), cov), C, F, T);
    if (bad >= 0) return bad;
    sums.loglik = ls.f;
    sums.f = (ls.f - 0.5 * logdet) + 0.5 * p * std::log(6.283185307179586);
    sums.C = C;
    // CF_t = C F_t (p x p each), for the traces.
    std::vector<double> CF(NT * P * P, 0.0);
    for (int t = 0; t < nt; ++t) {
        const double* Ft = F.data() + static_cast<size_t>(t) * P * P;
        double* Gt = CF.data() + static_cast<size_t>(t) * P * P;
        for (int a = 0; a < p; ++a)
            for (int b = 0; b < p; ++b) {
                double s = 0.0;
                for (int k = 0; k < p; ++k) s = s + C[a * P + k] * Ft[k * P + b];
                Gt[a * P + b] = s;
            }
    }
    sums.g.assign(NT, 0.0);
    for (int t = 0; t < nt; ++t) {
        const double* Gt = CF.data() + static_cast<size_t>(t) * P * P;
        double tr = 0.0;
        for (int a = 0; a < p; ++a) tr = tr + Gt[a * P + a];
        sums.g[t] = ls.g[p + t] + 0.5 * tr;
    }
    // H_ta C (nt x p), then the Hessian's upper triangle, mirrored.
    std::vector<double> HC(NT * P, 0.0);
    for (int t = 0; t < nt; ++t)
        for (int b = 0; b < p; ++b) {
            double s = 0.0;
            // Reads the block of H with alpha rows and covariance columns, hence the offset p + t
            // in the column.
            for (int a = 0; a < p; ++a) s = s + ls.H[a * npar + p + t] * C[a * P + b];
            HC[t * P + b] = s;
        }
    sums.H.assign(NT * NT, 0.0);
    for (int t = 0; t < nt; ++t)
        for (int u = t; u < nt; ++u) {
            double schur = 0.0;
            // The Schur term is added, not subtracted, because the alpha block of H is -I and its
            // inverse is therefore -C.
            for (int b = 0; b < p; ++b) schur = schur + HC[t * P + b] * ls.H[b * npar + p + u];
            const double* Gt = CF.data() + static_cast<size_t>(t) * P * P;
            const double* Gu = CF.data() + static_cast<size_t>(u) * P * P;
            double tr = 0.0;
            for (int a = 0; a < p; ++a)
                for (int b = 0; b < p; ++b) tr = tr + Gu[a * P + b] * Gt[b * P + a];
            const double h = ((ls.H[(p + t) * npar + p + u] + schur) + 0.5 * tr) - T[t * NT + u];
            sums.H[t * NT + u] = h;
            sums.H[u * NT + t] = h;
        }
    return reml_ok;
}

}  // namespace mlfs
