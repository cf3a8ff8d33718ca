// The fatal paths of a run through the real program: start values that are
// not positive definite (reported by the first of v211, sgRR, sgCC, v2 that
// fails), a data set without kind-C records, and too few units for the score
// outer-product sum. Each run prints the first pass block, then the Cholesky
// factor's lines and the routine's line, and ends with status 1, leaving the
// seven output files empty and no unit result files. The accelerated loop
// (MLFS_ACCEL=squarem) stops in the same way, byte for byte: its first pass
// is at the start values.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "profile/model_profile.h"
#include "run_helpers.h"
#include "support/simulated_data.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace {

namespace fs = std::filesystem;

DataShape small_shape(int units) {
    DataShape s{};
    s.units = units;
    s.min_records = 2;
    s.max_records = 6;
    s.p_missing_l2 = 0.1;
    s.p_missing_l1 = 0.1;
    s.no_records_every = 17;
    s.only_C_every = 13;
    s.seed = 99;
    return s;
}

// The lines chol prints for a failing pivot of row i, with the row's
// elements left of the diagonal as %lf texts.
std::string chol_lines(int i, const char* pivot, const char* x, std::vector<std::string> left) {
    std::string s = "\nRow i = " + std::to_string(i) + " causes singularity with L(i,i)=" + pivot +
                    ", x(i,i)=" + x + " in chol()!\n";
    for (size_t j = 0; j < left.size(); ++j)
        s += "\n L(i,j=" + std::to_string(j) + ")=" + left[j] + "\n";
    return s;
}

// v2 = identity but for one symmetric pair (i, j) set to 2.
ModelValues coupled(int i, int j) {
    ModelValues v = neutral_values();
    v.v2[i * d2 + j] = v.v2[j * d2 + i] = 2.0;
    return v;
}

struct FatalCase {
    const char* name;
    int units;
    std::function<void(DataFiles&, std::string& init)> change;
    std::string expected_tail;  // everything after the first pass block
};

std::vector<FatalCase> fatal_cases() {
    std::vector<std::string> last_row(d2 - 1, "0.000000");
    last_row[0] = "2.000000";
    return {
        // Rows 0 and 1 of v2 are (1, 2, ...) and (2, 1, ...): the pivot of row 1 is -3.
        {"v211", 60, [](DataFiles&, std::string& init) { init = init_text(coupled(0, 1)); },
         chol_lines(1, "-3.000000", "1.000000", {"2.000000"}) +
             "\nMatrix, v211 in update_par(), Not Positive Definite!!!\n"},
        {"sgRR", 60,
         [](DataFiles&, std::string& init) {
             ModelValues v = neutral_values();
             v.sgRR = 0.0;
             init = init_text(v);
         },
         chol_lines(0, "0.000000", "0.000000", {}) +
             "\nMatrix, sgRR in update_par(), Not Positive Definite!!!\n"},
        {"sgCC", 60,
         [](DataFiles&, std::string& init) {
             ModelValues v = neutral_values();
             v.sgCC = -0.5;
             init = init_text(v);
         },
         chol_lines(0, "-0.500000", "-0.500000", {}) +
             "\nMatrix, sgCC in update_par(), Not Positive Definite!!!\n"},
        // The unit-coefficient block is the identity; only the last row fails.
        {"v2", 60, [](DataFiles&, std::string& init) { init = init_text(coupled(0, d2 - 1)); },
         chol_lines(d2 - 1, "-3.000000", "1.000000", last_row) +
             "\nMatrix, v2 in update_par(), Not Positive Definite!!!\n"},
        // An initial-value file without the two variances leaves both at 0.
        {"short initial-value file", 60,
         [](DataFiles&, std::string& init) { init = init.substr(0, init.rfind("1\n1\n")); },
         chol_lines(0, "0.000000", "0.000000", {}) +
             "\nMatrix, sgRR in update_par(), Not Positive Definite!!!\n"},
        // No kind-C record: its normal-equation matrix is zero.
        {"no kind-C records", 60, [](DataFiles& data, std::string&) { data.l1c = ""; },
         chol_lines(0, "0.000000", "0.000000", {}) +
             "\nMatrix, DD in estimate_alpC(), Not Positive Definite!!!\n"},
    };
}

const std::string kFirstBlockStart =
    "\nIter. # 0\n======================\n\nnewlogl: 10000.000000, logl: 0.0000000000, "
    "newlogl-logl: 10000.0000000000, Dpar: 10000.0000000000\nalpha \n";

struct FatalRun {
    ProgramRun run;
    std::string tail;  // the output after the first pass block
};

// Runs the program on a changed small data set and checks what every fatal
// stop has in common.
FatalRun run_fatal(int units, const std::function<void(DataFiles&, std::string&)>& change) {
    DataFiles data = simulate(small_shape(units), true_values());
    std::string init = init_text(neutral_values());
    change(data, init);
    ScratchDir dir;
    write_inputs(dir.path(), data, init);
    FatalRun f{run_estimator_in(dir.path()), ""};
    EXPECT_EQ(f.run.exit_status, 1);
    EXPECT_EQ(f.run.output.rfind(kFirstBlockStart, 0), 0u) << f.run.output;
    EXPECT_EQ(f.run.output.find("Iter. #", 2), std::string::npos) << "more than one block";
    size_t at = f.run.output.find("\nRow i = ");
    if (at != std::string::npos) f.tail = f.run.output.substr(at);
    for (const std::string& file : output_files()) {
        EXPECT_TRUE(fs::exists(dir.path() / file)) << file;
        EXPECT_EQ(fs::file_size(dir.path() / file), 0u) << file;
    }
    for (const std::string& file : result_files())
        EXPECT_FALSE(fs::exists(dir.path() / file)) << file;
    ScratchDir accel_dir;
    write_inputs(accel_dir.path(), data, init);
    ProgramRun accel = run_estimator_in(accel_dir.path(), {"MLFS_ACCEL=squarem"});
    EXPECT_EQ(accel.exit_status, 1);
    EXPECT_EQ(accel.output, f.run.output) << "MLFS_ACCEL=squarem";
    EXPECT_EQ(files_in(accel_dir.path()), files_in(dir.path()));
    for (const std::string& file : output_files())
        EXPECT_EQ(fs::file_size(accel_dir.path() / file), 0u) << file;
    return f;
}

TEST(FatalPaths, EachStopsWithItsMessages) {
    for (const FatalCase& c : fatal_cases()) {
        SCOPED_TRACE(c.name);
        FatalRun f = run_fatal(c.units, c.change);
        EXPECT_EQ(f.tail, c.expected_tail) << f.run.output;
    }
}

// Ten units give an S2 of rank ten at most, far below its order: the
// factorisation fails at a row whose printed values are rounding noise, so
// only the shape of chol's lines is fixed.
TEST(FatalPaths, TooFewUnitsForTheScoreSum) {
    FatalRun f = run_fatal(10, [](DataFiles&, std::string&) {});
    const std::string num = "(-?[0-9]+\\.[0-9]{6}|-?nan|-?inf)";
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        f.tail, m,
        std::regex("\nRow i = ([0-9]+) causes singularity with L\\(i,i\\)=" + num + ", x\\(i,i\\)=" +
                   num + " in chol\\(\\)!\n((?:\n L\\(i,j=[0-9]+\\)=" + num + "\n)*)" +
                   "\nMatrix, S2 in estimate_S2I\\(\\), Not Positive Definite!!!\n")))
        << f.run.output;
    int row = std::stoi(m[1]);
    EXPECT_LT(row, npar);
    std::string expected_js;
    for (int j = 0; j < row; ++j) expected_js += "(i,j=" + std::to_string(j) + ")";
    std::string js;
    std::string lines = m[4];
    const std::regex column("\\(i,j=[0-9]+\\)");
    for (std::sregex_iterator it(lines.begin(), lines.end(), column), end; it != end; ++it)
        js += it->str();
    EXPECT_EQ(js, expected_js);
}

}  // namespace
