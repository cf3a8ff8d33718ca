// The data counts of the report, from hand-built unit stores.
#include <gtest/gtest.h>

#include <vector>

#include "fit/count_units.h"

using namespace mlfs;

namespace {

// Field order matters: the cases fill this struct by position. n1R and n1C feed the maxima, while
// nval, n1Rval and n1Cval feed the sums.
struct Counts {
    int nval, n1R, n1Rval, n1C, n1Cval;
};

TEST(CountUnits, SumsAndMaxima) {
    struct Case {
        const char* what;
        std::vector<Counts> units;
        // In the three-unit case the sums are 2+6+0 = 8, 1+1+3 = 5 and 1+0+1 = 2, while the maxima
        // 7 and 5 come from different units, the second and the first.
        UnitCounts want;  // n1Rval, n1Cval, n2val, maxn1R, maxn1C
    };
    const std::vector<Case> cases = {
        {"empty list", {}, {0, 0, 0, 0, 0}},
        {"one unit", {{1, 3, 2, 4, 4}}, {2, 4, 1, 3, 4}},
        {"maxima not in the last unit", {{1, 2, 2, 5, 1}, {0, 7, 6, 1, 1}, {1, 1, 0, 3, 3}},
         {8, 5, 2, 7, 5}},
        {"no kind-R records anywhere", {{1, 0, 0, 2, 2}, {1, 0, 0, 6, 5}}, {0, 7, 2, 0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitStore store;
        for (const Counts& k : c.units) {
            // Value-initialised, so that fields not set below hold no indeterminate values.
            UnitData u{};
            u.nval = k.nval;
            u.n1R = k.n1R;
            u.n1Rval = k.n1Rval;
            u.n1C = k.n1C;
            u.n1Cval = k.n1Cval;
            store.units.push_back(u);
        }
        const UnitCounts got = count_units(store);
        EXPECT_EQ(got.n1Rval, c.want.n1Rval);
        EXPECT_EQ(got.n1Cval, c.want.n1Cval);
        EXPECT_EQ(got.n2val, c.want.n2val);
        EXPECT_EQ(got.maxn1R, c.want.maxn1R);
        EXPECT_EQ(got.maxn1C, c.want.maxn1C);
    }
}

}  // namespace
