// The two kinds of level-1 record and their sizes, as the staged reference
// takes them.
#pragma once

#include "profile/model_profile.h"

using namespace mlfs;

// Constants of a level-1 kind: outcome values, z-covariates read,
// columns of Z, d-covariates read (columns of D), columns of its Xbeta.
template <int NY, int NZ, int ND, int K, int OFFSET>
struct L1Kind {
    static constexpr int nY = NY;
    static constexpr int nZ = NZ;
    static constexpr int q = NY * (1 + NZ);
    static constexpr int nD = ND;
    static constexpr int p = NY * ND;
    static constexpr int k = K;
    static constexpr int block = OFFSET;  // first row of the kind's block of bhat
    static_assert(ND > 0, "every kind has fixed covariates in both profiles");
};
using KindR = L1Kind<nYR, nZR, nDR, kR, 0>;
using KindC = L1Kind<nYC, nZC, nDC, kC, qR>;
