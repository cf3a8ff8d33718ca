// The data counts of the report, from hand-built unit lists.
#include <gtest/gtest.h>

#include <vector>

#include "driver/count_units.h"

namespace {

struct Counts {
    int nval, n1R, n1Rval, n1C, n1Cval;
};

TEST(CountUnits, SumsAndMaxima) {
    struct Case {
        const char* what;
        std::vector<Counts> units;
        UnitCounts want;  // n1Rval, n1Cval, n2val, maxn1R, maxn1C
    };
    // In the third case n1Rval is 2 + 6 + 0 = 8, n1Cval 1 + 1 + 3 = 5 and n2val 1 + 0 + 1 = 2. The
    // maxima are over n1R and n1C, not the observed counts: the last case expects maxn1C 6
    // although the largest n1Cval is 5.
    const std::vector<Case> cases = {
        {"empty list", {}, {0, 0, 0, 0, 0}},
        {"one unit", {{1, 3, 2, 4, 4}}, {2, 4, 1, 3, 4}},
        {"maxima not in the last unit", {{1, 2, 2, 5, 1}, {0, 7, 6, 1, 1}, {1, 1, 0, 3, 3}},
         {8, 5, 2, 7, 5}},
        {"no kind-R records anywhere", {{1, 0, 0, 2, 2}, {1, 0, 0, 6, 5}}, {0, 7, 2, 0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<L2Unit> list(c.units.size());  // value-initialised
        for (size_t i = 0; i < list.size(); ++i) {
            L2Unit& u = list[i];
            u.nval = c.units[i].nval;
            u.n1R = c.units[i].n1R;
            u.n1Rval = c.units[i].n1Rval;
            u.n1C = c.units[i].n1C;
            u.n1Cval = c.units[i].n1Cval;
            // The links point into the vector, so it has its full size before the first address is
            // taken; growing it could move the units.
            u.next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        }
        // An empty vector has no element 0, so the empty list is passed as a null head.
        const UnitCounts got = count_units(list.empty() ? nullptr : &list[0]);
        EXPECT_EQ(got.n1Rval, c.want.n1Rval);
        EXPECT_EQ(got.n1Cval, c.want.n1Cval);
        EXPECT_EQ(got.n2val, c.want.n2val);
        EXPECT_EQ(got.maxn1R, c.want.maxn1R);
        EXPECT_EQ(got.maxn1C, c.want.maxn1C);
    }
}

}  // namespace
