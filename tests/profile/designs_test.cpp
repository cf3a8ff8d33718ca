// The level-2 designs that build_designs forms from a covariate row, checked
// element by element against the design of this build's profile.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "data/designs.h"
#include "profile/model_profile.h"

using namespace mlfs;

namespace {

TEST(BuildDesigns, LayoutOfThisProfile) {
    // Distinct entries, so a misplaced element cannot hide: X2 = (1, 2, ..., p2).
    double X2[p2];
    for (int j = 0; j < p2; ++j) X2[j] = j + 1;

    // Garbage first: everything outside the blocks must come back zero.
    const double junk = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> XbetaR(qR * kR, junk), XbetaC(qC * kC, junk), Xbeta2(d2 * k2, junk),
        Xbeta2t(k2 * d2, junk);
    build_designs(kDims, X2, XbetaR.data(), XbetaC.data(), Xbeta2.data(), Xbeta2t.data());

    // Column j of a design: the coefficient in cols[j][0] takes X2[cols[j][1]].
    std::vector<double> R(qR * kR, 0.0), C(qC * kC, 0.0), Y(kY, 0.0);
    for (int j = 0; j < kR; ++j) R[ModelProfile::xbetaR[j][0] * kR + j] = X2[ModelProfile::xbetaR[j][1]];
    for (int j = 0; j < kC; ++j) C[ModelProfile::xbetaC[j][0] * kC + j] = X2[ModelProfile::xbetaC[j][1]];
    for (int j = 0; j < kY; ++j) Y[j] = X2[ModelProfile::xbetaY[j][1]];
    EXPECT_EQ(XbetaR, R);
    EXPECT_EQ(XbetaC, C);

    // Block diagonal: XbetaR, XbetaC, then the level-2 outcome's row.
    std::vector<double> B(d2 * k2, 0.0);
    for (int r = 0; r < qR; ++r)
        for (int j = 0; j < kR; ++j) B[r * k2 + j] = R[r * kR + j];
    for (int r = 0; r < qC; ++r)
        for (int j = 0; j < kC; ++j) B[(qR + r) * k2 + kR + j] = C[r * kC + j];
    for (int j = 0; j < kY; ++j) B[(d2 - 1) * k2 + kR + kC + j] = Y[j];
    EXPECT_EQ(Xbeta2, B);

    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < k2; ++j) EXPECT_EQ(Xbeta2t[j * d2 + i], B[i * k2 + j]) << i << "," << j;
}

TEST(BuildDesigns, LiteralPicture) {
    // One literal picture per profile, as a reader would draw it.
    double X2[p2];
    for (int j = 0; j < p2; ++j) X2[j] = 10 + j;
    std::vector<double> XbetaR(qR * kR), XbetaC(qC * kC), Xbeta2(d2 * k2), Xbeta2t(k2 * d2);
    build_designs(kDims, X2, XbetaR.data(), XbetaC.data(), Xbeta2.data(), Xbeta2t.data());
    // Compile-time branches: each picture indexes the designs of its own profile.
    constexpr std::string_view name = ModelProfile::name;
    using V = std::vector<double>;
    if constexpr (name == "sim") {
        EXPECT_EQ(XbetaR, (V{10, 11, 0, 0, 0, 0, 10, 11}));
        EXPECT_EQ(XbetaC, (V{10, 11, 0, 0, 0, 0, 10, 11}));
        // Row 4 of Xbeta2 (the level-2 outcome): X2 in the last two columns.
        EXPECT_EQ(V(Xbeta2.begin() + 4 * k2, Xbeta2.end()), (V{0, 0, 0, 0, 0, 0, 0, 0, 10, 11}));
    } else if constexpr (name == "L1Cw8Rw1R2A") {
        // The slope's constant is X2[0], which is 1 in every real unit.
        EXPECT_EQ(XbetaR, (V{10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 10}));
        EXPECT_EQ(XbetaC[3 * kC + 24], 10);  // row 3 starts X2 at column 3*p2
        EXPECT_EQ(XbetaC[3 * kC + 31], 17);
        EXPECT_EQ(Xbeta2[6 * k2 + 38], 10);  // last row: X2 in columns 38..45
        EXPECT_EQ(Xbeta2[6 * k2 + 45], 17);
    } else if constexpr (name == "test_mixed") {
        // Three coefficients of either kind on (1, w1, w2).
        const V I3X2{10, 11, 12, 0, 0, 0, 0, 0, 0,
                     0, 0, 0, 10, 11, 12, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 10, 11, 12};
        EXPECT_EQ(XbetaR, I3X2);
        EXPECT_EQ(XbetaC, I3X2);
        // Row 6 of Xbeta2 (the level-2 outcome): X2 in the last three of 21 columns.
        V last(21, 0.0);
        last[18] = 10, last[19] = 11, last[20] = 12;
        EXPECT_EQ(V(Xbeta2.begin() + 6 * k2, Xbeta2.end()), last);
    } else if constexpr (name == "test_now2") {
        // X2 is the constant alone: every coefficient's mean is one element of alpha.
        EXPECT_EQ(XbetaR, (V{10, 0, 0, 10}));
        EXPECT_EQ(XbetaC, (V{10, 0, 0, 0, 10, 0, 0, 0, 10}));
        EXPECT_EQ(V(Xbeta2.begin() + 5 * k2, Xbeta2.end()), (V{0, 0, 0, 0, 0, 10}));
    } else if constexpr (name == "test_ri") {
        // One intercept per kind.
        EXPECT_EQ(XbetaR, (V{10, 11, 12}));
        EXPECT_EQ(XbetaC, (V{10, 11, 12}));
        EXPECT_EQ(Xbeta2, (V{10, 11, 12, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 10, 11, 12, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 10, 11, 12}));
    } else if constexpr (name == "test_design") {
        // Kind R: the intercept on 1, w1, w3; the slope of z1 on 1; of z2 on w2.
        EXPECT_EQ(XbetaR, (V{10, 11, 13, 0, 0,
                             0, 0, 0, 10, 0,
                             0, 0, 0, 0, 12}));
        // Kind C: the intercept on all of X2, the slope on 1.
        EXPECT_EQ(XbetaC, (V{10, 11, 12, 13, 0,
                             0, 0, 0, 0, 10}));
        // The level-2 outcome on 1 and w2, in the last two of 12 columns.
        EXPECT_EQ(V(Xbeta2.begin() + 5 * k2, Xbeta2.end()),
                  (V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 12}));
    } else {
        ADD_FAILURE() << "no literal picture for the profile " << name;
    }
}

}  // namespace
