/*
 * Converts between the parameter matrices and one flat vector that holds a symmetric matrix's
 * upper triangle only. Packing and unpacking walk alpha, v2, sgRR and sgCC in the same order, so a
 * change to one side needs the matching change on the other.
 */
#include "cluster/theta.h"

#include <algorithm>
#include <cstddef>

namespace mlfs {

namespace {

void pack_upper(const double* S, int n, std::vector<double>& out) {
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) out.push_back(S[i * n + j]);
}

// Returns the position just past the n(n+1)/2 elements read, where the next matrix starts. For n =
// 2, t = {4, 1, 9} gives S = {4, 1, 1, 9} and returns t + 3.
const double* unpack_upper(const double* t, int n, std::vector<double>& S) {
    S.assign(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            S[i * n + j] = *t;
            S[j * n + i] = *t;
            ++t;
        }
    return t;
}

}  // namespace

std::vector<double> pack_theta(const Dims& dm, const double* alpha, const double* v2,
                               const double* sgRR, const double* sgCC) {
    std::vector<double> theta(alpha, alpha + dm.nalpha);
    theta.reserve(static_cast<std::size_t>(dm.npar));
    pack_upper(v2, dm.d2, theta);
    pack_upper(sgRR, dm.R.nY, theta);
    pack_upper(sgCC, dm.C.nY, theta);
    return theta;
}

ModelValues unpack_theta(const Dims& dm, const double* theta) {
    ModelValues v;
    v.alpha.assign(theta, theta + dm.nalpha);
    const double* t = unpack_upper(theta + dm.nalpha, dm.d2, v.v2);
    t = unpack_upper(t, dm.R.nY, v.sig[0]);
    unpack_upper(t, dm.C.nY, v.sig[1]);
    return v;
}

std::vector<double> estimates_theta(const Dims& dm, const ParameterSet& ps) {
    // When dm.C.nY is 0, pack_upper's loops do not run, so the null pointer is never read.
    return pack_theta(dm, ps.alpha[0], ps.v2[0], ps.sgRR[0], dm.C.nY > 0 ? ps.sgCC[0] : nullptr);
}

void set_estimates(const Dims& dm, const double* theta, ParameterSet& ps) {
    const ModelValues v = unpack_theta(dm, theta);
    for (int i = 0; i < dm.nalpha; ++i) ps.alpha[i][0] = v.alpha[static_cast<std::size_t>(i)];
    std::copy(v.v2.begin(), v.v2.end(), ps.v2[0]);
    std::copy(v.sig[0].begin(), v.sig[0].end(), ps.sgRR[0]);
    std::copy(v.sig[1].begin(), v.sig[1].end(), ps.sgCC[0]);
}

}  // namespace mlfs
