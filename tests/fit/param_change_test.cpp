// The parameter change of a pass and its lower-triangle sum of squares.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/param_change.h"
#include "matrix/matrix.h"
#include "profile/model_profile.h"

using namespace mlfs;

namespace {

TEST(SqDiffLower, CountsOnlyTheLowerTriangle) {
    // Differences: 1 on the diagonal, 2 below, 100 above (ignored).
    const double A[] = {1, 100, 100, 2, 1, 100, 2, 2, 1};
    const double B[] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sq_diff_lower(A, B, 3), 3 * 1.0 + 3 * 4.0);
    EXPECT_EQ(sq_diff_lower(B, A, 3), 15.0);
    EXPECT_EQ(sq_diff_lower(A, A, 3), 0.0);
    EXPECT_EQ(sq_diff_lower(A, B, 1), 1.0);
}

struct Params {
    Matrix sgRR = alloc_mem(1, 1), oldsgRR = alloc_mem(1, 1);
    Matrix sgCC = alloc_mem(1, 1), oldsgCC = alloc_mem(1, 1);
    Matrix v2 = alloc_mem(d2, d2), oldv2 = alloc_mem(d2, d2);
    Matrix alpha = alloc_mem(nalpha, 1), oldalpha = alloc_mem(nalpha, 1);
    Params() = default;
    Params(const Params&) = delete;
    Params& operator=(const Params&) = delete;
    ~Params() {
        for (Matrix m : {sgRR, oldsgRR, sgCC, oldsgCC, v2, oldv2, alpha, oldalpha}) free_mem(m);
    }
    double change() const { return param_change(kDims, sgRR, oldsgRR, sgCC, oldsgCC, v2, oldv2, alpha, oldalpha); }
};

TEST(ParamChange, HandValues) {
    Params p;
    EXPECT_EQ(p.change(), 0.0);  // nothing changed

    p.sgRR[0][0] = 1.5;  // 0.5^2 = 0.25
    p.oldsgRR[0][0] = 1.0;
    p.sgCC[0][0] = 2.0;  // 2^2 = 4
    p.oldsgCC[0][0] = 4.0;
    p.v2[d2 - 1][0] = 3.0;  // a lower element counts, 9
    p.v2[0][d2 - 1] = 3.0;  // its mirror does not
    p.v2[1][1] = -1.0;      // 1
    p.alpha[0][0] = 2.0;    // 4
    p.alpha[nalpha - 1][0] = 1.0;
    p.oldalpha[nalpha - 1][0] = -1.0;  // 4
    EXPECT_EQ(p.change(), std::sqrt(0.25 + 4 + 9 + 1 + 4 + 4));
}

TEST(ParamChange, AlphaIsSummedApartFromTheVarianceTerms) {
    // s = 1 + 1 from sgRR and sgCC; eight alpha changes of 2^-26 each add
    // 2^-52, half an ulp of 2: summed apart they give 2^-49, added to s one
    // by one each would round away.
    Params p;
    p.sgRR[0][0] = 1.0;
    p.sgCC[0][0] = 1.0;
    const double t = std::ldexp(1.0, -26);
    for (int k = 0; k < 8; ++k) {
        p.oldalpha[k][0] = 1.0;
        p.alpha[k][0] = 1.0 + t;
    }
    double s = 2.0, a = 0.0, one_by_one = 2.0;
    for (int k = 0; k < 8; ++k) {
        a = a + t * t;
        one_by_one = one_by_one + t * t;
    }
    EXPECT_EQ(p.change(), std::sqrt(s + a));
    ASSERT_NE(std::sqrt(s + a), std::sqrt(one_by_one));
}

}  // namespace
