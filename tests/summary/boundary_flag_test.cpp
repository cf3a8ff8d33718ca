// The boundary flag: on v2 and S2I made singular, near-collinear or
// unidentified from the stored sim run, and its absence on the stored run
// itself. The program reports and still ends with status 0.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "summary_run.h"
#include "support/files.h"
#include "support/run_program.h"

namespace {

// Runs mlfs_summary on a scratch copy of the stored sim run after one of its matrices has been
// changed, then searches the printed text for sentences that must and must not be there. A
// FlagCase carries the change and both lists, and the parameterised test applies the change
// between the copy and the run. The last test reads the CSV instead. The sizes fit together: 12
// means, 15 distinct elements of v2 and 2 level-1 variances make 29 parameters.
const int d2 = 5, npar = 29;

// v2 = B B' for a 5 x 4 B: rank 4, with no correlation near +-1.
std::vector<double> rank_four_v2() {
    // The last row is the sum of the first two (1.0 + 0.3 = 1.3, 0.2 + 0.8 = 1.0), so the
    // singularity lies in three effects together and no single pair shows it: the largest
    // correlation, of the first and fifth, is about 0.90.
    const double B[5][4] = {{1.0, 0.2, 0.0, 0.1},
                            {0.3, 0.8, 0.1, 0.0},
                            {0.0, 0.4, 0.9, 0.2},
                            {0.2, 0.0, 0.3, 0.7},
                            {1.3, 1.0, 0.1, 0.1}};
    std::vector<double> v(d2 * d2, 0.0);
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < d2; ++j)
            for (int k = 0; k < 4; ++k) v[i * d2 + j] += B[i][k] * B[j][k];
    return v;
}

std::vector<double> identity_v2() {
    std::vector<double> v(d2 * d2, 0.0);
    for (int i = 0; i < d2; ++i) v[i * d2 + i] = 1.0;
    return v;
}

// The sentences are plain substrings matched with case, so "FLAG:" does not hit the lower-case
// "flag:" of kNoFlag. A null change leaves the run as stored.
struct FlagCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> change;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class BoundaryFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(BoundaryFlagTest, ReportsWhatItFinds) {
    const FlagCase& c = GetParam();
    ScratchDir dir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    if (c.change) c.change(dir.path());
    SummaryRun r = run_summary(dir.path(), {"--csv", "t.csv"});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& s : c.present) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    for (const std::string& s : c.absent) EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
}

const char* const kNoFlag = "No boundary flag: v2 lies inside the positive-definite region.";
const char* const kSingular = "BOUNDARY FLAG: boundary (singular) fit";
const char* const kNear = "BOUNDARY FLAG: near the boundary";
const char* const kSeSentence =
    "  Near the boundary the standard errors from S2I and the Wald intervals\n"
    "  (estimate -/+ 1.96 se) are unreliable, above all those of v2;";

void set_v2(const std::filesystem::path& dir, const std::vector<double>& v) {
    write_matrix(dir / "sim.v2", v, d2, d2);
}

// Variances and covariances grow alike, so a factor of 100 makes the standard errors sqrt(100) =
// 10 times as large, while v2 itself stays the same.
void scale_S2I(const std::filesystem::path& dir, double factor) {
    std::vector<double> S = read_all_numbers(dir / "sim.S2I");
    for (double& x : S) x *= factor;
    write_matrix(dir / "sim.S2I", S, npar, npar);
}

// k counts from 0, in row-major order: k = 4 is element 4 * 29 + 4 = 120.
void set_S2I_diagonal(const std::filesystem::path& dir, int k, double value) {
    std::vector<double> S = read_all_numbers(dir / "sim.S2I");
    S[k * npar + k] = value;
    write_matrix(dir / "sim.S2I", S, npar, npar);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundaryFlagTest,
    ::testing::Values(
        FlagCase{"stored_run", nullptr, {kNoFlag, "S2I: all 29 diagonal elements positive"}, {"FLAG:"}},
        FlagCase{"rank_four_v2",
                 [](const auto& dir) { set_v2(dir, rank_four_v2()); },
                 {kSingular, "  - v2 is near singular: its eigenvalue ratio ", kSeSentence},
                 {kNoFlag, "  - the correlation of", "S2I FLAG"}},
        FlagCase{"correlation_near_minus_one",
                 [](const auto& dir) {
                     auto v = identity_v2();
                     // Both halves are set to keep v2 symmetric. The correlation is 0.0005 from
                     // -1, inside the limit of 0.001, but the eigenvalue ratio of about 0.00025
                     // must not bring the near-singular sentence, so the correlation check has to
                     // find this alone.
                     v[0 * d2 + 1] = v[1 * d2 + 0] = -0.9995;  // eigenvalues 0.0005 and 1.9995
                     set_v2(dir, v);
                 },
                 {kSingular,
                  "  - the correlation of R intercept and R slope z1 is -0.999500, within 0.001 of -1\n",
                  kSeSentence},
                 {kNoFlag, "v2 is near singular"}},
        FlagCase{"zero_variance",
                 [](const auto& dir) {
                     auto v = identity_v2();
                     // Index 3 is printed as row 4. Correlations with an effect of zero variance
                     // are undefined, hence the NA columns.
                     v[3 * d2 + 3] = 0.0;
                     set_v2(dir, v);
                 },
                 {kSingular, "  - the variance of C slope z1 in v2 is not positive\n",
                  "   4 C slope z1             NA      NA      NA      NA      NA\n"},
                 {kNoFlag}},
        // Ten times the standard errors: v2 is well conditioned but cannot be
        // told from a singular one.
        FlagCase{"eigenvalue_within_two_se",
                 [](const auto& dir) { scale_S2I(dir, 100.0); },
                 {kNear, "is less than 1.96 se (0.965481) from 0", kSeSentence},
                 {kNoFlag, kSingular}},
        FlagCase{"negative_S2I_diagonal",
                 [](const auto& dir) {
                     set_S2I_diagonal(dir, 4, -0.01);
                     // An exact 0 must be reported like a negative value. Positions 4 and 27 are a
                     // mean and a level-1 variance, both outside v2, so no boundary flag may
                     // follow.
                     set_S2I_diagonal(dir, 27, 0.0);
                 },
                 {"S2I FLAG: diagonal elements of S2I that are 0 or negative\n"
                  "  - position 4, R slope z1 ~ 1\n"
                  "  - position 27, var(R level-1 error)\n"
                  "  No standard error can be given for these parameters (NA above).",
                  "  R slope z1 ~ 1                     0.374768            NA        NA            NA            NA\n",
                  "S2I: 2 of its 29 diagonal elements are 0 or negative"},
                 {"BOUNDARY FLAG", kNoFlag}}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing standard error is NA in the CSV; the other rows keep theirs.
TEST(BoundaryFlagCsv, NonPositiveS2IDiagonalGivesNA) {
    ScratchDir dir;
    copy_files(stored_sim, output_files(stored_sim), dir.path());
    set_S2I_diagonal(dir.path(), 4, -0.01);
    ASSERT_EQ(run_summary(dir.path(), {"--csv", "t.csv"}).exit_status, 0);
    auto csv = parse_csv(read_file(dir.path() / "t.csv"));
    // A header and 29 parameter rows: position k is row k + 1, so the changed position 4 is
    // csv[5].
    ASSERT_EQ(csv.size(), 30u);
    EXPECT_EQ(csv[5], (std::vector<std::string>{"R slope z1 ~ 1", "R coefficient means",
                                                "0.3747684095", "NA", "NA", "NA", "NA"}));
    EXPECT_NE(csv[4][3], "NA");
}

}  // namespace
