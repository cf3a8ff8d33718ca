// The model profile of this build; everything sized by the profile reads the
// constants below. Each profile's core is compiled with its own generated
// profile/selected_profile.h on the include path (cmake/profiles.cmake),
// which names the struct made from the profile's description file.
#pragma once

#include "profile/dims.h"
#include "profile/index_map.h"

namespace mlfs {

// The sizes of the profile under their own names.
inline constexpr ModelSizes kSizes = static_sizes<ModelProfile>;
inline constexpr int nY2 = kSizes.nY2;
inline constexpr int nW2 = kSizes.nW2;
inline constexpr int p2 = kSizes.p2;
inline constexpr int nYR = kSizes.nYR;
inline constexpr int nYC = kSizes.nYC;
inline constexpr int qR = kSizes.qR;
inline constexpr int qC = kSizes.qC;
inline constexpr int nZR = kSizes.nZR;
inline constexpr int nZC = kSizes.nZC;
inline constexpr int nDR = kSizes.nDR;
inline constexpr int nDC = kSizes.nDC;
inline constexpr int kR = kSizes.kR;
inline constexpr int kC = kSizes.kC;
inline constexpr int kY = kSizes.kY;
inline constexpr int k2 = kSizes.k2;
inline constexpr int qRC = kSizes.qRC;
inline constexpr int d2 = kSizes.d2;
inline constexpr int nalpha = kSizes.nalpha;
inline constexpr int nv2 = kSizes.nv2;
inline constexpr int npar = kSizes.npar;

// The sizes as the core takes them.
inline constexpr Dims kDims{};

// First rows of the blocks of alpha (and of the alpha part of Sj).
inline constexpr int alpR_row = kSizes.alpR_row;
inline constexpr int alpC_row = kSizes.alpC_row;
inline constexpr int alp2_row = kSizes.alp2_row;
inline constexpr int alpXR_row = kSizes.alpXR_row;    // XbetaR block
inline constexpr int alpXC_row = kSizes.alpXC_row;    // XbetaC block
inline constexpr int alpX2_row = kSizes.alpX2_row;    // X2 block

// The maps of v2 (d2 x d2), sgRR and sgCC (1 x 1).
inline constexpr std::array<int, d2 * d2> v2idx = static_dims::v2idx<ModelProfile>;
inline constexpr std::array<int, 1> sgRRidx = index_map<1>();
inline constexpr std::array<int, 1> sgCCidx = index_map<1>();

}  // namespace mlfs
