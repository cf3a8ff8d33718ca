// The data simulator of this build's profile: same seed, same files; files
// the estimator reads; counts and missing shares near the requested ones;
// bad options refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "mlfs_version.h"
#include "profile/model_profile.h"
#include "support/files.h"
#include "support/run_program.h"

using namespace mlfs;

namespace fs = std::filesystem;

namespace {

// Runs the simulator inside dir as well as writing there, so that file names in args, such as
// given.txt, can be relative. args is taken by value because the output option is appended to it.
ProgramRun simulate(const fs::path& dir, std::vector<std::string> args) {
    args.push_back("--out");
    args.push_back(dir.string());
    return run_program(MLFS_SIMULATE, args, dir);
}

// The lines of a file, each split at white space.
std::vector<std::vector<std::string>> records(const fs::path& path) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> rec;
        for (std::string w; words >> w;) rec.push_back(w);
        // A blank line becomes an empty record, so checks on the number of fields or lines notice
        // it.
        out.push_back(rec);
    }
    return out;
}

std::vector<double> numbers(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::vector<double> out;
    // Stops at the first word that is not a number. A stray word therefore shortens the result,
    // which the callers' size checks turn into a failure.
    for (double x; in >> x;) out.push_back(x);
    return out;
}

bool is_missing_mark(const std::string& token) {
    return token == "NA" || token == "." || token == "?";
}

// Order is level 2, kind R, kind C. The tests that also need the initial-value file add it
// themselves.
const std::vector<std::string> kDataFiles = {ModelProfile::file_L2, ModelProfile::file_L1R,
                                             ModelProfile::file_L1C};

}  // namespace

TEST(Simulate, SameSeedGivesSameFilesAndAnotherSeedOthers) {
    ScratchDir a, b, c;
    const std::vector<std::string> args = {"--units", "200", "--seed", "77"};
    ASSERT_EQ(simulate(a.path(), args).exit_status, 0);
    ASSERT_EQ(simulate(b.path(), args).exit_status, 0);
    ASSERT_EQ(simulate(c.path(), {"--units", "200", "--seed", "78"}).exit_status, 0);
    std::vector<std::string> all = kDataFiles;
    all.push_back(ModelProfile::file_init);
    all.push_back("true_values.txt");
    for (const auto& f : all) EXPECT_EQ(read_file(a.path() / f), read_file(b.path() / f)) << f;
    // Only the data files have to differ between seeds. The initial-value file defaults to the
    // neutral start, which is the same for any seed.
    for (const auto& f : kDataFiles)
        EXPECT_NE(read_file(a.path() / f), read_file(c.path() / f)) << f;
}

TEST(Simulate, EstimatorRunsOnSimulatedData) {
    ScratchDir dir;
    ASSERT_EQ(simulate(dir.path(), {"--units", "300", "--seed", "5"}).exit_status, 0);
    ProgramRun run = run_estimator_in(dir.path());
    // Limits the failure message to the last 2000 characters; the minimum keeps the subtraction
    // below from wrapping when the output is shorter.
    const size_t tail = std::min<size_t>(run.output.size(), 2000);
    ASSERT_EQ(run.exit_status, 0) << run.output.substr(run.output.size() - tail);
    std::vector<double> passes = numbers(dir.path() / ModelProfile::file_itr);
    // The file must start with exactly one number, and that number must be at least 2.
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_GE(passes[0], 2.0);
}

// Layout of every record, distinct IDs in no order, records mixed across
// units, and the shares of missing outcomes and of units without records
// within about four standard errors of the requested ones.
TEST(Simulate, FilesFollowTheLayoutAndTheRequestedRates) {
    ScratchDir dir;
    const long J = 3000;
    // Values are passed both as a separate word and after '=', so both spellings are exercised.
    const ProgramRun made = simulate(
        dir.path(), {"--units", std::to_string(J), "--seed", "9", "--records-R", "4",
                     "--records-C=6", "--no-records", "0.1", "--missing-2", "0.2", "--missing-R",
                     "0.1", "--missing-C", "0.3"});
    ASSERT_EQ(made.exit_status, 0);

    auto L2 = records(dir.path() / ModelProfile::file_L2);
    ASSERT_EQ(static_cast<long>(L2.size()), J);
    std::unordered_set<long> ids;
    long missing2 = 0, ascending = 0, wide = 0;
    for (size_t i = 0; i < L2.size(); ++i) {
        // A line holds the ID, the outcome and the nW2 covariates. The assertion stops the test
        // before the fields are indexed.
        ASSERT_EQ(L2[i].size(), static_cast<size_t>(2 + nW2));
        long id = std::stol(L2[i][0]);
        EXPECT_GT(id, 0);
        // Counts IDs of nine digits or more, some of which must occur.
        if (id >= 100000000) ++wide;
        EXPECT_TRUE(ids.insert(id).second) << "duplicate ID " << id;
        if (i > 0 && id > std::stol(L2[i - 1][0])) ++ascending;
        if (is_missing_mark(L2[i][1])) ++missing2;
    }
    // A sorted file would rise at all 2999 steps and a random order at about half of them; the
    // limit is 2250.
    EXPECT_LT(ascending, J * 3 / 4);  // not sorted
    EXPECT_GT(wide, 0);
    // The tolerance is four standard errors of a share. For p = 0.2 and n = 3000 one is about
    // 0.0073, so shares from about 0.171 to 0.229 pass. With p at 0 or 1 the tolerance is 0 and
    // nothing passes, so the rates must lie strictly between.
    auto near = [](double share, double p, long n) {
        return std::fabs(share - p) < 4.0 * std::sqrt(p * (1.0 - p) / static_cast<double>(n));
    };
    EXPECT_TRUE(near(static_cast<double>(missing2) / J, 0.2, J)) << missing2;

    struct Kind {
        std::string file;
        size_t tokens;
        double mean, missing;
    };
    // The token counts are the ID, the outcome and the covariates of the kind; the means and
    // missing shares repeat the options given above and must change with them.
    const Kind kinds[] = {{ModelProfile::file_L1R, size_t(2 + nZR + nDR), 4.0, 0.1},
                          {ModelProfile::file_L1C, size_t(2 + nZC + nDC), 6.0, 0.3}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.file);
        auto L1 = records(dir.path() / k.file);
        std::set<long> owners;
        long missing = 0, same_as_previous = 0;
        for (size_t i = 0; i < L1.size(); ++i) {
            ASSERT_EQ(L1[i].size(), k.tokens);
            long id = std::stol(L1[i][0]);
            // A record must belong to a unit of the level-2 file; a unit without records is
            // allowed and shows up as absent from owners.
            ASSERT_TRUE(ids.count(id)) << id;
            owners.insert(id);
            if (i > 0 && L1[i][0] == L1[i - 1][0]) ++same_as_previous;
            if (is_missing_mark(L1[i][1])) ++missing;
            else EXPECT_NO_THROW((void)std::stod(L1[i][1]));
        }
        const long n = static_cast<long>(L1.size());
        // Grouped by unit, about 12000 kind-R records of at most 3000 units would repeat the
        // previous ID some 9000 times; the limit is then about 600.
        EXPECT_LT(same_as_previous, n / 20);  // shuffled, not grouped by unit
        EXPECT_TRUE(near(static_cast<double>(missing) / n, k.missing, n)) << missing << " of " << n;
        // Mean count k.mean; about 0.1 + 0.9 exp(-mean / 0.9) of the units have none.
        EXPECT_NEAR(static_cast<double>(n) / J, k.mean, 0.05 * k.mean);
        // A tenth of the units have no records by request. The others need a mean of k.mean / 0.9
        // to keep the overall mean, and a Poisson count with that mean is 0 with probability
        // exp(-k.mean / 0.9). For mean 4 that gives 0.1 + 0.9 * 0.0117, about 0.111; for mean 6
        // about 0.101.
        const double none = 0.1 + 0.9 * std::exp(-k.mean / 0.9);
        EXPECT_TRUE(near(1.0 - static_cast<double>(owners.size()) / J, none, J)) << owners.size();
    }

    // Numbers only, in the initial-value layout; the neutral start by default.
    const size_t count = d2 * d2 + nalpha + 2;
    auto truth = numbers(dir.path() / "true_values.txt");
    auto init = numbers(dir.path() / ModelProfile::file_init);
    ASSERT_EQ(truth.size(), count);
    ASSERT_EQ(init.size(), count);
    // Counts lines, where the checks above count numbers: d2 rows of v2, then one line for each
    // alpha and for the two variances.
    EXPECT_EQ(records(dir.path() / ModelProfile::file_init).size(), size_t(d2 + nalpha + 2));
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < d2; ++j) EXPECT_EQ(init[i * d2 + j], i == j ? 1.0 : 0.0);
    for (int i = 0; i < nalpha; ++i) EXPECT_EQ(init[d2 * d2 + i], 0.0);
    EXPECT_EQ(init[count - 2], 1.0);
    EXPECT_EQ(init[count - 1], 1.0);
}

TEST(Simulate, GivenTrueValuesAreUsedAndCanBeTheStart) {
    ScratchDir dir;
    std::string text;
    // 0.5 on the diagonal and 0.1 elsewhere is positive definite, with eigenvalues 0.4 and 0.4 +
    // 0.1 * d2, so the simulator can accept it.
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j < d2; ++j) text += i == j ? "0.5 " : "0.1 ";
    // The values cycle through 0, 0.25, 0.5, 0.75 and 1, which six decimals and a double both hold
    // exactly; the comparison below can therefore ask for equality.
    for (int i = 0; i < nalpha; ++i) text += std::to_string(0.25 * (i % 5)) + "\n";
    text += "2\n0.75\n";
    write_file(dir.path() / "given.txt", text);
    const ProgramRun made =
        simulate(dir.path(), {"--units", "50", "--true-values", "given.txt", "--init", "true"});
    ASSERT_EQ(made.exit_status, 0);
    // Compared as numbers, since the layout of the given file may differ from the written one. The
    // start and the true values are both written by the simulator and must agree byte for byte.
    EXPECT_EQ(numbers(dir.path() / "true_values.txt"), numbers(dir.path() / "given.txt"));
    EXPECT_EQ(read_file(dir.path() / ModelProfile::file_init),
              read_file(dir.path() / "true_values.txt"));
}

// --version prints the program's name and the project's version, and
// nothing else: no files, no need for --out.
TEST(Simulate, VersionIsTheProjectVersion) {
    ScratchDir dir;
    const ProgramRun run = run_program(MLFS_SIMULATE, {"--version"}, dir.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, fs::path(MLFS_SIMULATE).filename().string() + " " MLFS_VERSION "\n");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A standard output that cannot be written fails the run, whatever it wrote.
TEST(Simulate, AStandardOutputThatCannotBeWrittenIsAFailure) {
    ScratchDir dir;
    for (const char* args : {"--version", "--help", "--out x --units 20"}) {
        SCOPED_TRACE(args);
        // The order of the redirections matters: standard error first goes to the captured pipe,
        // then standard output alone moves to /dev/full, where writes fail for lack of space. The
        // other way round the message would be lost too.
        const std::string command =
            std::string("exec ") + MLFS_SIMULATE + " " + args + " 2>&1 >/dev/full";
        ProgramRun run = run_program("/bin/sh", {"-c", command}, dir.path());
        EXPECT_EQ(run.exit_status, 1);
        // The whole captured text is compared, so a further message on standard error would also
        // fail the test.
        EXPECT_EQ(run.output,
                  "mlfs_simulate: cannot write standard output: its text is incomplete\n");
    }
}

TEST(Simulate, BadOptionsEndWithStatus1AndAMessage) {
    ScratchDir dir;
    std::string not_pd;
    // Multiples of d2 + 1 are the diagonal positions, for d2 = 3 the indices 0, 4 and 8. With 1
    // there and 2 elsewhere, a 2 x 2 diagonal block has determinant 1 - 4 = -3.
    for (int i = 0; i < d2 * d2; ++i) not_pd += i % (d2 + 1) == 0 ? "1 " : "2 ";  // indefinite
    // Fills up alpha and the two variances, so the file has the full count and is refused for its
    // v2, not for its length.
    for (int i = 0; i < nalpha + 2; ++i) not_pd += "1 ";
    write_file(dir.path() / "not_pd.txt", not_pd);
    write_file(dir.path() / "short.txt", "1 2 3");
    struct Case {
        std::string args, message;
    };
    // The messages are matched as parts of the output, so some stop before the end of the text. In
    // the last case short.txt is a regular file, so no folder can be made below it.
    const Case cases[] = {
        {"--out x --units 0", "option --units: '0' is not an integer from 1 to 100000000"},
        {"--out x --units 12x", "option --units: '12x' is not an integer"},
        {"--out x --missing-R 1.5", "option --missing-R: 1.5 is outside [0, 1]"},
        {"--out x --records-C -1", "option --records-C: -1 is outside [0, 500]"},
        {"--out x --seed -3", "option --seed: '-3' is not an integer"},
        {"--out x --init maybe", "option --init: 'maybe' is neither neutral nor true"},
        {"--out x --bogus 1", "unknown option '--bogus'"},
        {"--out x stray", "unexpected argument 'stray'"},
        {"--out x --units", "option --units needs a value"},
        {"--units 5", "option --out DIR is required"},
        {"--out x --true-values absent.txt", "cannot open the true values absent.txt"},
        {"--out x --true-values short.txt", "true values short.txt: read 3 numbers, need"},
        {"--out x --true-values not_pd.txt", "true v2 is not positive semi-definite"},
        {"--out short.txt/sub", "cannot create the output folder short.txt/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Through the shell, to see the message on standard error.
        const std::string command = std::string("exec ") + MLFS_SIMULATE + " " + c.args + " 2>&1";
        ProgramRun run = run_program("/bin/sh", {"-c", command}, dir.path());
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.output.find("mlfs_simulate: " + c.message), std::string::npos) << run.output;
    }
    // The refused runs that name x as output must not have created it, including those that fail
    // only on the contents of the true values.
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
}
