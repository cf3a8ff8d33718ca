// The model profile of this build; everything sized by the profile reads the
// constants below. Each profile's core is compiled with its own generated
// profile/selected_profile.h on the include path (cmake/profiles.cmake),
// which names the struct made from the profile's description file.
#pragma once

#include "profile/derived_dims.h"
#include "profile/dims.h"
#include "profile/index_map.h"

namespace mlfs {

inline constexpr int nY2 = ModelProfile::nY2;
inline constexpr int nW2 = ModelProfile::nW2;
inline constexpr int p2 = ModelProfile::p2;
inline constexpr int nYR = ModelProfile::nYR;
inline constexpr int nYC = ModelProfile::nYC;
inline constexpr int qR = ModelProfile::qR;
inline constexpr int qC = ModelProfile::qC;
inline constexpr int nZR = ModelProfile::nZR;
inline constexpr int nZC = ModelProfile::nZC;
inline constexpr int nDR = ModelProfile::nDR;
inline constexpr int nDC = ModelProfile::nDC;
inline constexpr int kR = ModelProfile::kR;
inline constexpr int kC = ModelProfile::kC;
inline constexpr int kY = ModelProfile::kY;
inline constexpr int k2 = DerivedDims<ModelProfile>::k2;
inline constexpr int qRC = DerivedDims<ModelProfile>::qRC;
inline constexpr int d2 = DerivedDims<ModelProfile>::d2;
inline constexpr int nalpha = DerivedDims<ModelProfile>::nalpha;
inline constexpr int nv2 = DerivedDims<ModelProfile>::nv2;
inline constexpr int npar = DerivedDims<ModelProfile>::npar;

// The sizes as the core takes them.
inline constexpr Dims kDims{};

// First rows of the blocks of alpha (and of the alpha part of Sj).
inline constexpr int alpR_row = 0;
inline constexpr int alpC_row = nDR;
inline constexpr int alp2_row = nDR + nDC;
inline constexpr int alpXR_row = alp2_row;            // XbetaR block
inline constexpr int alpXC_row = alp2_row + kR;       // XbetaC block
inline constexpr int alpX2_row = alp2_row + kR + kC;  // X2 block

// The maps of v2 (d2 x d2), sgRR and sgCC (1 x 1).
inline constexpr std::array<int, d2 * d2> v2idx = index_map<d2>();
inline constexpr std::array<int, 1> sgRRidx = index_map<1>();
inline constexpr std::array<int, 1> sgCCidx = index_map<1>();

}  // namespace mlfs
