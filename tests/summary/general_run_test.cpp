// Fresh runs of mlfs --profile on shapes of the general model, summarised:
// test_gen_two_level2 (two level-2 outcomes, two outcomes per kind-R record,
// one per kind-C record, designs of their own), test_gen_bivariate (no
// level-2 outcome, one kind of record with two outcomes) and
// test_gen_zero_mean (coefficients of mean 0). The whole list of
// names (checked by hand against the descriptions), every CSV number against
// the run's files, the text's blocks, the level-1 covariance in the boundary
// check, and the files of a wrong shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "profile/description.h"
#include "profile/runtime_dims.h"
#include "summary_run.h"
#include "support/files.h"
#include "support/general_data.h"
#include "support/run_program.h"

using namespace mlfs;
namespace fs = std::filesystem;

namespace {

fs::path description(const std::string& name) {
    return fs::path(MLFS_SOURCE_DIR) / "tests" / "profiles" / (name + ".profile");
}

// A finished run of the profile `name` (as tests/program/general_run_test.cpp
// makes one: data drawn from the model, its parameters as the start), made
// once per test program and copied for each test.
class GeneralRun {
public:
    explicit GeneralRun(const std::string& name)
        : name_(name), desc_(read_profile_description(description(name).string())) {
        const RuntimeDims dm(shape_of(desc_));
        fs::copy_file(description(name), dir_.path() / "my.profile");
        const GeneralParams p = example_params(dm, 5);
        const GeneralTables t = simulate_general(dm, p, 120, 6, 0.2, 17);
        write_general_files(dm, t, dir_.path().string(), desc_.file_L2, desc_.file_L1R,
                            desc_.file_L1C);
        write_general_init(dm, p, (dir_.path() / (name + ".init")).string());
        run_ = run_program(MLFS_BIN, {"--profile", "my.profile"}, dir_.path());
    }
    const ProgramRun& estimator() const { return run_; }
    const std::string& name() const { return name_; }
    // Copies the run's folder into `to`.
    void copy_to(const fs::path& to) const {
        for (const auto& e : fs::directory_iterator(dir_.path()))
            fs::copy_file(e.path(), to / e.path().filename());
    }

private:
    std::string name_;
    ProfileDescription desc_;
    ScratchDir dir_;
    ProgramRun run_;
};

const GeneralRun& run_of(const std::string& name) {
    static std::map<std::string, std::unique_ptr<GeneralRun>> runs;
    auto& r = runs[name];
    if (!r) r = std::make_unique<GeneralRun>(name);
    return *r;
}

// A copy of the finished run in a scratch folder, summarised.
struct Summarised {
    explicit Summarised(const std::string& name, std::vector<std::string> extra = {}) : stem(name) {
        const GeneralRun& run = run_of(name);
        EXPECT_EQ(run.estimator().exit_status, 0) << run.estimator().output;
        run.copy_to(dir.path());
        std::vector<std::string> args = {"--profile", "my.profile", "--csv", "t.csv"};
        args.insert(args.end(), extra.begin(), extra.end());
        r = run_summary(dir.path(), args);
    }
    SummaryRun again(const std::vector<std::string>& args = {"--profile", "my.profile"}) const {
        return run_summary(dir.path(), args);
    }
    std::vector<std::vector<std::string>> csv() const {
        return parse_csv(read_file(dir.path() / "t.csv"));
    }
    std::vector<double> numbers(const std::string& ext) const {
        return read_all_numbers(dir.path() / (stem + ext));
    }
    std::string stem;
    ScratchDir dir;
    SummaryRun r;
};

struct Label {
    std::string name, block;
};

// var(...) and cov(..., ...) of the distinct elements of v2 with these rows,
// in the order of the index map.
void add_v2(std::vector<Label>& labels, const std::vector<std::string>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i; j < rows.size(); ++j)
            labels.push_back({i == j ? "var(" + rows[i] + ")"
                                     : "cov(" + rows[i] + ", " + rows[j] + ")",
                              "v2"});
}

// test_gen_two_level2: nDR = nDC = 1, nZR = nZC = 1, nW2 = 2; xbetaR =
// 1 w1 | 1 | 1 w2 | 1 (R1 intercept, R1 slope, R2 intercept, R2 slope),
// kind C on all of X2, xbetaY = 1 w1 w2 | 1 w1.
std::vector<Label> two_level2_labels() {
    std::vector<Label> l = {
        {"R1 fixed d1", "R fixed"},
        {"R2 fixed d1", "R fixed"},
        {"C fixed d1", "C fixed"},
        {"R1 intercept ~ 1", "R coefficient means"},
        {"R1 intercept ~ w1", "R coefficient means"},
        {"R1 slope z1 ~ 1", "R coefficient means"},
        {"R2 intercept ~ 1", "R coefficient means"},
        {"R2 intercept ~ w2", "R coefficient means"},
        {"R2 slope z1 ~ 1", "R coefficient means"},
        {"C intercept ~ 1", "C coefficient means"},
        {"C intercept ~ w1", "C coefficient means"},
        {"C intercept ~ w2", "C coefficient means"},
        {"C slope z1 ~ 1", "C coefficient means"},
        {"C slope z1 ~ w1", "C coefficient means"},
        {"C slope z1 ~ w2", "C coefficient means"},
        {"Y2_1 ~ 1", "Y2 mean"},
        {"Y2_1 ~ w1", "Y2 mean"},
        {"Y2_1 ~ w2", "Y2 mean"},
        {"Y2_2 ~ 1", "Y2 mean"},
        {"Y2_2 ~ w1", "Y2 mean"},
    };
    add_v2(l, {"R1 intercept", "R1 slope z1", "R2 intercept", "R2 slope z1", "C intercept",
               "C slope z1", "Y2_1", "Y2_2"});
    l.push_back({"var(R1 level-1 error)", "sgRR"});
    l.push_back({"cov(R1, R2 level-1 errors)", "sgRR"});
    l.push_back({"var(R2 level-1 error)", "sgRR"});
    l.push_back({"var(C level-1 error)", "sgCC"});
    return l;
}

// test_gen_bivariate: nDR = 1, no z, no level-2 covariate, no level-2
// outcome, no kind C; two outcomes per record.
std::vector<Label> bivariate_labels() {
    std::vector<Label> l = {
        {"R1 fixed d1", "R fixed"},
        {"R2 fixed d1", "R fixed"},
        {"R1 intercept ~ 1", "R coefficient means"},
        {"R2 intercept ~ 1", "R coefficient means"},
    };
    add_v2(l, {"R1 intercept", "R2 intercept"});
    l.push_back({"var(R1 level-1 error)", "sgRR"});
    l.push_back({"cov(R1, R2 level-1 errors)", "sgRR"});
    l.push_back({"var(R2 level-1 error)", "sgRR"});
    return l;
}

// test_gen_zero_mean: as test_gen_two_level2 but nW2 = 1, nZC = 0,
// xbetaR = 1 w1 | 0 | 1 | 0, xbetaC = 0 and xbetaY = 1 w1 | 0: the slopes,
// kind C's intercept and Y2_2 have no mean's row, and keep their rows of v2.
std::vector<Label> zero_mean_labels() {
    std::vector<Label> l = {
        {"R1 fixed d1", "R fixed"},
        {"R2 fixed d1", "R fixed"},
        {"C fixed d1", "C fixed"},
        {"R1 intercept ~ 1", "R coefficient means"},
        {"R1 intercept ~ w1", "R coefficient means"},
        {"R2 intercept ~ 1", "R coefficient means"},
        {"Y2_1 ~ 1", "Y2 mean"},
        {"Y2_1 ~ w1", "Y2 mean"},
    };
    add_v2(l, {"R1 intercept", "R1 slope z1", "R2 intercept", "R2 slope z1", "C intercept", "Y2_1",
               "Y2_2"});
    l.push_back({"var(R1 level-1 error)", "sgRR"});
    l.push_back({"cov(R1, R2 level-1 errors)", "sgRR"});
    l.push_back({"var(R2 level-1 error)", "sgRR"});
    l.push_back({"var(C level-1 error)", "sgCC"});
    return l;
}

// The distinct elements of the n x n matrix m, row by row along the upper
// triangle.
void append_upper(std::vector<double>& out, const std::vector<double>& m, size_t n) {
    ASSERT_EQ(m.size(), n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j) out.push_back(m[i * n + j]);
}

std::string format(const char* f, double a, double b, double c) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

struct Case {
    const char* profile;
    std::vector<Label> (*labels)();
    size_t d2, nYR, nYC;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.profile; }

class GeneralSummaryTest : public ::testing::TestWithParam<Case> {};

// The names and blocks in the order of S2I; the estimates are the numbers of
// alp, v2, sgRR and sgCC at their places, se the square roots of S2I's
// diagonal, z and the interval from them; the text prints every row.
TEST_P(GeneralSummaryTest, CsvRowsAreTheLabelledFinalValuesWithSqrtOfS2IDiagonal) {
    const Case& c = GetParam();
    Summarised s(c.profile);
    ASSERT_EQ(s.r.exit_status, 0) << s.r.err;
    EXPECT_EQ(s.r.err, "");

    std::vector<double> estimate = s.numbers(".alp");
    append_upper(estimate, s.numbers(".v2"), c.d2);
    append_upper(estimate, s.numbers(".sgRR"), c.nYR);
    if (c.nYC > 0) append_upper(estimate, s.numbers(".sgCC"), c.nYC);
    const std::vector<double> S2I = s.numbers(".S2I");
    const size_t npar = estimate.size();
    ASSERT_EQ(S2I.size(), npar * npar);

    const std::vector<Label> labels = c.labels();
    ASSERT_EQ(labels.size(), npar);
    const auto csv = s.csv();
    ASSERT_EQ(csv.size(), npar + 1);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"name", "block", "estimate", "se", "z", "lower", "upper"}));
    for (size_t k = 0; k < npar; ++k) {
        const auto& row = csv[k + 1];
        ASSERT_EQ(row.size(), 7u) << "row " << k;
        EXPECT_EQ(row[0], labels[k].name) << "position " << k;
        EXPECT_EQ(row[1], labels[k].block) << "position " << k;
        const double est = csv_number(row[2]), se = csv_number(row[3]);
        EXPECT_EQ(est, estimate[k]) << row[0];
        EXPECT_EQ(se, std::sqrt(S2I[k * npar + k])) << row[0];
        EXPECT_EQ(csv_number(row[4]), est / se) << row[0];
        EXPECT_EQ(csv_number(row[5]), est - 1.959963984540054 * se) << row[0];
        EXPECT_EQ(csv_number(row[6]), est + 1.959963984540054 * se) << row[0];
        // The text's table has the row under its name.
        EXPECT_NE(s.r.out.find("\n  " + labels[k].name + " "), std::string::npos) << row[0];
    }
    // No kind-C label or block without kind C, no level-2 outcome without one.
    const bool has_C = c.nYC > 0, has_Y2 = std::string(c.profile) != "test_gen_bivariate";
    EXPECT_EQ(s.r.out.find("[sgCC]") != std::string::npos, has_C);
    EXPECT_EQ(s.r.out.find("[C fixed]") != std::string::npos, has_C);
    EXPECT_EQ(s.r.out.find("[Y2 mean]") != std::string::npos, has_Y2);
    EXPECT_EQ(s.r.out.find("Y2") != std::string::npos, has_Y2);
}

// The report's counts in the header, the level-1 covariance of two outcomes
// as standard deviations and correlations, and its eigenvalues in the
// boundary check.
TEST_P(GeneralSummaryTest, TextShowsTheCountsAndTheLevel1CovarianceOfTwoOutcomes) {
    const Case& c = GetParam();
    Summarised s(c.profile);
    ASSERT_EQ(s.r.exit_status, 0) << s.r.err;
    const std::string& out = s.r.out;

    int iter, NR, NC, J, n1Rval, n1Cval, n2val, maxn1R, maxn1C;
    const std::string report = read_file(s.dir.path() / (s.stem + ".out"));
    ASSERT_EQ(std::sscanf(report.c_str(),
                          "\nIter. #%d: NR=%d, NC=%d, J=%d, n1Rval=%d, n1Cval=%d, n2val=%d, "
                          "maxn1R=%d, maxn1C=%d",
                          &iter, &NR, &NC, &J, &n1Rval, &n1Cval, &n2val, &maxn1R, &maxn1C),
              9);
    const std::string R = "        NR=" + std::to_string(NR) + " kind-R records of 2 outcomes, n1Rval=" +
                          std::to_string(n1Rval) + " observed, at most maxn1R=" +
                          std::to_string(maxn1R) + " in a unit\n";
    if (c.nYC > 0) {
        EXPECT_NE(out.find("Data:   J=" + std::to_string(J) + " level-2 units of 2 outcomes, n2val=" +
                           std::to_string(n2val) + " observed values\n" + R + "        NC=" +
                           std::to_string(NC) + " kind-C records, n1Cval=" + std::to_string(n1Cval) +
                           " observed, at most maxn1C=" + std::to_string(maxn1C) + " in a unit\n"),
                  std::string::npos)
            << out;
    } else {
        EXPECT_NE(out.find("Data:   J=" + std::to_string(J) + " level-2 units, no level-2 outcome\n" +
                           R + "        no kind-C records (nYC = 0)\n"),
                  std::string::npos)
            << out;
    }
    EXPECT_NE(out.find("Passes: " + std::to_string(iter) + "\n"), std::string::npos);

    // sgRR, 2 x 2, as sds and its correlation; its eigenvalues in closed form.
    const std::vector<double> m = s.numbers(".sgRR");
    ASSERT_EQ(m.size(), 4u);
    char line[256];
    std::snprintf(line, sizeof line,
                  "sgRR as standard deviations and correlations\n"
                  "                                 sd       1       2\n"
                  "   1 R1 level-1 error %13.6f  1.0000\n"
                  "   2 R2 level-1 error %13.6f %7.4f  1.0000\n\n",
                  std::sqrt(m[0]), std::sqrt(m[3]), m[1] / std::sqrt(m[0] * m[3]));
    EXPECT_NE(out.find(line), std::string::npos) << out;
    const double mean = (m[0] + m[3]) / 2, half = std::hypot((m[0] - m[3]) / 2, m[1]);
    EXPECT_NE(out.find("\nthe same for the level-1 covariance sgRR\n"), std::string::npos);
    EXPECT_NE(out.find(format("  eigenvalues of sgRR: smallest %.6g, largest %.6g, ratio %.6g\n",
                              mean - half, mean + half, (mean - half) / (mean + half))),
              std::string::npos)
        << out;
    std::snprintf(line, sizeof line,
                  "  largest |correlation|: %.6f (R1 level-1 error, R2 level-1 error)\n",
                  std::fabs(m[1]) / std::sqrt(m[0] * m[3]));
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // One outcome of kind C: its variance is no matrix to check.
    EXPECT_EQ(out.find("sgCC as standard"), std::string::npos);
    EXPECT_EQ(out.find("eigenvalues of sgCC"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Profiles, GeneralSummaryTest,
                         ::testing::Values(Case{"test_gen_two_level2", two_level2_labels, 8, 2, 1},
                                           Case{"test_gen_bivariate", bivariate_labels, 2, 2, 0},
                                           Case{"test_gen_zero_mean", zero_mean_labels, 7, 2, 1}),
                         [](const auto& info) { return std::string(info.param.profile); });

// One kind of record: a .sgCC and an l1Cres.out lying in the folder (of
// another run, whatever their shape) are not read.
TEST(GeneralSummary, WithOneKindOfRecordNoKindCFileIsRead) {
    Summarised s("test_gen_bivariate");
    ASSERT_EQ(s.r.exit_status, 0) << s.r.err;
    EXPECT_FALSE(fs::exists(s.dir.path() / "test_gen_bivariate.sgCC"));
    EXPECT_FALSE(fs::exists(s.dir.path() / "l1Cres.out"));
    write_file(s.dir.path() / "test_gen_bivariate.sgCC", "1 2 3\n");
    write_file(s.dir.path() / "l1Cres.out", "7\n");
    const SummaryRun again = s.again();
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.out, s.r.out);
}

// A run of one kind of record with MLFS_SE=observed: its covariance files
// belong to its final values (no .sgCC among them), so they give the
// standard errors.
TEST(GeneralSummary, TheObservedInformationOfARunOfOneKindGivesTheStandardErrors) {
    Summarised s("test_gen_bivariate");
    const ProgramRun again = run_program(MLFS_BIN, {"--profile", "my.profile"}, s.dir.path(),
                                         {"MLFS_SE=observed"});
    ASSERT_EQ(again.exit_status, 0) << again.output;
    const SummaryRun r = s.again({"--profile", "my.profile", "--csv", "t.csv"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string text = read_file(s.dir.path() / "test_gen_bivariate.vcov_observed");
    std::vector<double> V;
    std::istringstream rows(text.substr(text.find('\n') + 1));
    for (double x; rows >> x;) V.push_back(x);
    const auto csv = s.csv();
    const size_t npar = csv.size() - 1;
    ASSERT_EQ(V.size(), npar * npar);
    for (size_t k = 0; k < npar; ++k)
        EXPECT_EQ(csv_number(csv[k + 1][3]), std::sqrt(V[k * npar + k])) << csv[k + 1][0];
}

// A level-1 covariance of two outcomes at the boundary: the correlation of
// the two errors 0.99995, so sgRR is singular in all but rounding.
TEST(GeneralSummary, ANearSingularLevel1CovarianceIsFlagged) {
    Summarised s("test_gen_bivariate");
    ASSERT_EQ(s.r.exit_status, 0) << s.r.err;
    EXPECT_NE(s.r.out.find("\nNo boundary flag: v2 and sgRR lie inside the positive-definite "
                           "region.\n"),
              std::string::npos)
        << s.r.out;
    write_matrix(s.dir.path() / "test_gen_bivariate.sgRR", {1.0, 0.99995, 0.99995, 1.0}, 2, 2);
    const SummaryRun r = s.again();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char* expected : {
             "  eigenvalues of sgRR: smallest 5e-05, largest 1.99995, ratio 2.50006e-05\n",
             "  largest |correlation|: 0.999950 (R1 level-1 error, R2 level-1 error)\n",
             "\nBOUNDARY FLAG: boundary (singular) fit\n",
             "  - sgRR is near singular: its eigenvalue ratio 2.5e-05 is below 0.0001\n",
             "  - the correlation of R1 level-1 error and R2 level-1 error is 0.999950, within "
             "0.001 of 1\n",
             "  sgRR lies on or next to the boundary, where it is singular: some combination\n"
             "  of the outcomes of a kind-R record has (almost) no level-1 error variance.\n"
             "  The standard errors of its elements from S2I and their Wald intervals are\n"
             "  unreliable.\n"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    // v2 itself is not at the boundary.
    EXPECT_EQ(r.out.find("v2 is near singular"), std::string::npos);
    EXPECT_EQ(r.out.find("No boundary flag"), std::string::npos);
}

// Keeps the first `fields` fields of every line of a file.
void keep_fields(const fs::path& file, size_t fields) {
    std::istringstream in(read_file(file));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string w;
        for (size_t k = 0; k < fields && words >> w; ++k) out += w + " ";
        out += "\n";
    }
    write_file(file, out);
}

struct ShapeFault {
    const char* name;
    const char* profile;
    void (*setup)(const fs::path& dir);
    std::vector<std::string> args;
    std::string message;  // the whole of standard error
};

void PrintTo(const ShapeFault& f, std::ostream* os) { *os << f.name; }

class GeneralShapeFaultTest : public ::testing::TestWithParam<ShapeFault> {};

TEST_P(GeneralShapeFaultTest, IsReportedInOneLineNamingTheFile) {
    const ShapeFault& f = GetParam();
    Summarised s(f.profile);
    ASSERT_EQ(s.r.exit_status, 0) << s.r.err;
    f.setup(s.dir.path());
    std::vector<std::string> args = {"--profile", "my.profile"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    const SummaryRun r = s.again(args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mlfs_summary: " + f.message);
}

const std::string again_tl2 =
    ": the run that wrote test_gen_two_level2.out did not finish writing its files; run it again\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, GeneralShapeFaultTest,
    ::testing::Values(
        // A level-1 variance of the first model where a 2 x 2 covariance belongs.
        ShapeFault{"sgRR_of_one_outcome", "test_gen_bivariate",
                   [](const fs::path& d) { write_file(d / "test_gen_bivariate.sgRR", "   0.8804980430 \n"); },
                   {},
                   "test_gen_bivariate.sgRR holds 1 numbers, but a run writes 4 there (2 rows of "
                   "2): the file is truncated or from another profile\n"},
        ShapeFault{"sgCC_of_two_outcomes", "test_gen_two_level2",
                   [](const fs::path& d) {
                       write_matrix(d / "test_gen_two_level2.sgCC", {1, 0, 0, 1}, 2, 2);
                   },
                   {},
                   "test_gen_two_level2.sgCC holds 4 numbers, but a run writes 1 there (1 row of "
                   "1): the file is truncated or from another profile\n"},
        // The unit results with one level-2 outcome (ID, Y2, uhat): a field short.
        ShapeFault{"l2res_of_one_level2_outcome", "test_gen_two_level2",
                   [](const fs::path& d) { keep_fields(d / "l2res.out", 10); },
                   {},
                   "l2res.out line 1 holds 10 fields, not 11" + again_tl2},
        // Records of one outcome (ID, y, residual) where they have two.
        ShapeFault{"l1Rres_of_one_outcome", "test_gen_two_level2",
                   [](const fs::path& d) { keep_fields(d / "l1Rres.out", 3); },
                   {},
                   "l1Rres.out line 1 holds 3 fields, not 5" + again_tl2},
        ShapeFault{"v2_of_another_size", "test_gen_bivariate",
                   [](const fs::path& d) {
                       write_matrix(d / "test_gen_bivariate.v2", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 3);
                   },
                   {},
                   "test_gen_bivariate.v2 holds 9 numbers, but a run writes 4 there (2 rows of 2): "
                   "the file is truncated or from another profile\n"},
        // A run without MLFS_SE=observed has no observed-information file.
        ShapeFault{"se_observed", "test_gen_two_level2", [](const fs::path&) {},
                   {"--se", "observed"},
                   "--se needs test_gen_two_level2.vcov_observed, which is not here; run the "
                   "estimator with MLFS_SE=observed to write it\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
