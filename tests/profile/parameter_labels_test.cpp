// The names of the parameters: with the generic names, those mlfs_summary
// prints (written out here once from its tables), for a table of shapes;
// with the caller's names, each generic piece replaced by its column's name
// and a missing name left generic.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "profile/description.h"
#include "profile/parameter_labels.h"
#include "profile/shape.h"

namespace {

using mlfs::ParameterLabels;
using Strings = std::vector<std::string>;

// Puts the name line in front, so a case lists only sizes and designs. Sizes left out take their
// defaults: the first case gives no nY2, nYR or nYC and still expects one outcome of each sort.
mlfs::Shape shape(const std::string& text) {
    return mlfs::shape_of(mlfs::parse_profile_description("labels.profile", "name = labels\n" + text));
}

Strings names_of(const ParameterLabels& L) {
    Strings out;
    for (const mlfs::ParamLabel& p : L.param) out.push_back(p.name);
    return out;
}

// The blocks as (block, count) runs.
std::vector<std::pair<std::string, int>> runs_of(const ParameterLabels& L) {
    std::vector<std::pair<std::string, int>> out;
    // Only the last run is compared, so a block interrupted by another would show up as two runs.
    // Matching the expected runs therefore also checks that each block is contiguous.
    for (const mlfs::ParamLabel& p : L.param)
        if (!out.empty() && out.back().first == p.block)
            ++out.back().second;
        else
            out.push_back({p.block, 1});
    return out;
}

// One description with its expected labels, written out by hand so that nothing expected is
// computed by the code under test.
struct Case {
    const char* what;
    const char* description;
    Strings names;  // all npar, in the order of S2I
    // The counts add up to npar, as the blocks cover the same parameters as names.
    std::vector<std::pair<std::string, int>> blocks;
    // v2_row has d2 entries, one per row of v2; an outcome list is empty when the description has
    // no outcome of that kind.
    Strings v2_row, outcome_R, outcome_C;
};

TEST(ParameterLabels, GenericNamesAreTheSummarys) {
    // In a design, bars separate the coefficients and each part lists the columns its mean depends
    // on. In the first case "1 w1 | 1" gives the intercept two means and the slope one. Its v2 has
    // 2 + 1 + 1 = 4 rows, hence 4 * 5 / 2 = 10 distinct elements, and npar is 9 + 10 + 1 + 1 = 21.
    const std::vector<Case> cases = {
        {"one outcome per unit and per record, designs of their own",
         "nW2 = 1\nnZR = 1\nnDR = 1\nnZC = 0\nnDC = 2\nxbetaR = 1 w1 | 1\nxbetaC = w1\n",
         {"R fixed d1", "C fixed d1", "C fixed d2", "R intercept ~ 1", "R intercept ~ w1",
          "R slope z1 ~ 1", "C intercept ~ w1", "Y2 ~ 1", "Y2 ~ w1",
          "var(R intercept)", "cov(R intercept, R slope z1)", "cov(R intercept, C intercept)",
          "cov(R intercept, Y2)", "var(R slope z1)", "cov(R slope z1, C intercept)",
          "cov(R slope z1, Y2)", "var(C intercept)", "cov(C intercept, Y2)", "var(Y2)",
          "var(R level-1 error)", "var(C level-1 error)"},
         {{"R fixed", 1}, {"C fixed", 2}, {"R coefficient means", 3}, {"C coefficient means", 1},
          {"Y2 mean", 2}, {"v2", 10}, {"sgRR", 1}, {"sgCC", 1}},
         {"R intercept", "R slope z1", "C intercept", "Y2"}, {"R"}, {"C"}},
        {"two outcomes per record, one kind of record, no level-2 outcome",
         "nW2 = 0\nnZR = 0\nnDR = 1\nnZC = 0\nnDC = 0\nnY2 = 0\nnYR = 2\nnYC = 0\nxbetaR_layout = full\n",
         {"R1 fixed d1", "R2 fixed d1", "R1 intercept ~ 1", "R2 intercept ~ 1",
          "var(R1 intercept)", "cov(R1 intercept, R2 intercept)", "var(R2 intercept)",
          "var(R1 level-1 error)", "cov(R1, R2 level-1 errors)", "var(R2 level-1 error)"},
         {{"R fixed", 2}, {"R coefficient means", 2}, {"v2", 3}, {"sgRR", 3}},
         {"R1 intercept", "R2 intercept"}, {"R1", "R2"}, {}},
        {"two level-2 outcomes, no fixed terms",
         "nW2 = 1\nnZR = 0\nnDR = 0\nnZC = 0\nnDC = 0\nnY2 = 2\nnYC = 0\nxbetaR_layout = full\n"
         "xbetaY = 1 w1 | 1\n",
         {"R intercept ~ 1", "R intercept ~ w1", "Y2_1 ~ 1", "Y2_1 ~ w1", "Y2_2 ~ 1",
          "var(R intercept)", "cov(R intercept, Y2_1)", "cov(R intercept, Y2_2)", "var(Y2_1)",
          "cov(Y2_1, Y2_2)", "var(Y2_2)", "var(R level-1 error)"},
         {{"R coefficient means", 2}, {"Y2 mean", 3}, {"v2", 6}, {"sgRR", 1}},
         {"R intercept", "Y2_1", "Y2_2"}, {"R"}, {}},
        {"a slope of mean 0: no mean's label, its rows of v2 named",
         "nW2 = 0\nnZR = 1\nnDR = 0\nnZC = 0\nnDC = 0\nnY2 = 0\nnYC = 0\nxbetaR = 1 | 0\n",
         {"R intercept ~ 1", "var(R intercept)", "cov(R intercept, R slope z1)",
          "var(R slope z1)", "var(R level-1 error)"},
         {{"R coefficient means", 1}, {"v2", 3}, {"sgRR", 1}},
         {"R intercept", "R slope z1"}, {"R"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mlfs::Shape s = shape(c.description);
        const ParameterLabels L = mlfs::parameter_labels(s);
        // Ties the labels to the shape's own count, apart from the handwritten list; a mismatch
        // ends the whole test, so later cases do not run.
        ASSERT_EQ(static_cast<int>(L.param.size()), s.npar);
        EXPECT_EQ(names_of(L), c.names);
        EXPECT_EQ(runs_of(L), c.blocks);
        // A coefficient of mean 0 still needs its row here, so this list can be longer than the
        // list of means suggests.
        EXPECT_EQ(L.v2_row, c.v2_row);
        EXPECT_EQ(L.outcome_R, c.outcome_R);
        EXPECT_EQ(L.outcome_C, c.outcome_C);
    }
}

// Every piece named where a name is given: covariates by name, the outcomes
// of a kind with several in brackets; kind C's one outcome stays "C", its d
// (no names) and the second level-2 outcome (an empty name) generic.
TEST(ParameterLabels, CallersNamesReplaceTheGenericPieces) {
    // The kind-R designs run outcome by outcome, intercept before slope: the second outcome's
    // slope has w1 alone, so it gets no "~ 1" label. The sizes are nalpha = 3 + 5 + 1 + 3 = 12, d2
    // = 4 + 1 + 2 = 7, nv2 = 28 and npar = 12 + 28 + 3 + 1 = 44.
    const mlfs::Shape s = shape("nW2 = 2\nnZR = 1\nnDR = 1\nnZC = 0\nnDC = 1\nnY2 = 2\nnYR = 2\nnYC = 1\n"
                                "xbetaR = 1 w2 | 1 | 1 | w1\nxbetaC = 1\nxbetaY = 1 w1 | 1\n");
    mlfs::ColumnNames n;
    // No label expected below contains the id's name.
    n.id = "school";
    n.w = {"size", "urban"};
    // Index 0 holds the names of kind R, index 1 those of kind C.
    n.y[0] = {"read", "math"};
    n.z[0] = {"ses"};
    n.d[0] = {"girl"};
    n.y[1] = {"att"};
    n.y2 = {"score", ""};
    const ParameterLabels L = mlfs::parameter_labels(s, n);
    // Must stop the test on a mismatch, since the slices and indices below rely on npar labels
    // being there.
    ASSERT_EQ(static_cast<int>(L.param.size()), s.npar);
    const Strings all = names_of(L);
    const Strings alpha(all.begin(), all.begin() + s.nalpha);
    EXPECT_EQ(alpha, (Strings{"R[read] fixed girl", "R[math] fixed girl", "C fixed d1",
                              "R[read] intercept ~ 1", "R[read] intercept ~ urban",
                              "R[read] slope ses ~ 1", "R[math] intercept ~ 1",
                              "R[math] slope ses ~ size", "C intercept ~ 1", "Y2[score] ~ 1",
                              "Y2[score] ~ size", "Y2_2 ~ 1"}));
    EXPECT_EQ(L.v2_row, (Strings{"R[read] intercept", "R[read] slope ses", "R[math] intercept",
                                 "R[math] slope ses", "C intercept", "Y2[score]", "Y2_2"}));
    EXPECT_EQ(all[static_cast<size_t>(s.nalpha + 1)], "cov(R[read] intercept, R[read] slope ses)");
    // The upper triangle of v2 runs row by row and ends with (5,5), (5,6), (6,6), so the last
    // covariance is at offset 28 - 2 = 26, just before the last variance.
    EXPECT_EQ(all[static_cast<size_t>(s.nalpha + s.nv2 - 2)], "cov(Y2[score], Y2_2)");
    // The last four are the three distinct elements of the 2 by 2 sgRR, then the single one of
    // sgCC.
    const Strings level1(all.end() - 4, all.end());
    EXPECT_EQ(level1, (Strings{"var(R[read] level-1 error)", "cov(R[read], R[math] level-1 errors)",
                               "var(R[math] level-1 error)", "var(C level-1 error)"}));
    EXPECT_EQ(L.outcome_R, (Strings{"R[read]", "R[math]"}));
    EXPECT_EQ(L.outcome_C, Strings{"C"});
    // The blocks do not depend on the names.
    EXPECT_EQ(runs_of(L), runs_of(mlfs::parameter_labels(s)));
}

}  // namespace
