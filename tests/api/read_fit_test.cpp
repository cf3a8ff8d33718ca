// A fit read from a run folder (mlfs_fit_read) against the programs'
// stored runs: printed back as the programs print them, its numbers are
// the files byte for byte, its covariances the very doubles a fit in this
// process forms; a covariance file of other estimates and a unit file cut
// short or of another run are refused, naming the file; what needs the
// data is refused with a message that says what to do. The loop's counts
// come from the program's lines. The number reader of data files reads
// the doubles the data reader reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "api/stored_runs.h"
#include "mlfs/mlfs.h"

namespace {

namespace fs = std::filesystem;

using namespace api_test;

// Binary mode keeps the line ends as given, and trunc drops the old contents, so a shorter text
// leaves no tail of the file it replaces.
void write_text(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// The message is copied into a string before the error that holds it is freed. A null error gives
// "". The caller's own pointer is not reset, so after this call it serves as an output argument
// for the next call and must not be read before that.
std::string take(mlfs_error* e) {
    std::string m = e != nullptr ? mlfs_error_message(e) : "";
    mlfs_error_free(e);
    return m;
}

// Rows of numbers as `format` prints each, a line per row.
std::string printed(const std::vector<double>& x, int cols, const char* format = "%15.10f ") {
    // cols must be positive when x holds numbers, since it is the divisor below. An empty x gives
    // an empty text, with no line end.
    std::string out;
    // The widest "%15.10f " is that of the largest double: a sign, 309 digits, the point, 10
    // decimals and the space, 322 characters, which fits.
    char buf[512];
    for (size_t i = 0; i < x.size(); ++i) {
        std::snprintf(buf, sizeof buf, format, x[i]);
        out += buf;
        // The line end comes after each full row, so 5 numbers at 2 columns give two ended lines
        // and a third without one.
        if ((i + 1) % static_cast<size_t>(cols) == 0) out += '\n';
    }
    return out;
}

// Owns the shape handle for the length of a test and frees it at the end. Hand it on by reference,
// as Read takes it, because every Shape object frees the handle it holds.
struct Shape {
    mlfs_shape* s = nullptr;
    explicit Shape(const Profile& p) {
        mlfs_error* e = nullptr;
        // ASSERT macros return from the function and cannot stand in a constructor, so a failed
        // read is recorded as a test failure and the test goes on.
        if (mlfs_shape_read((kRoot / p.description).c_str(), &s, &e) != MLFS_OK) ADD_FAILURE() << take(e);
    }
    ~Shape() { mlfs_shape_free(s); }
    int size(const char* name) const { return mlfs_shape_size(s, name); }
    std::string name() const { return mlfs_shape_name(s); }
};

// Does the read in its constructor and keeps the status and the message, so that a test can check
// a refusal as well as a success. The destructor frees the fit, also when a refused read left it
// null. A null console means that no console text is given.
struct Read {
    mlfs_fit* fit = nullptr;
    mlfs_status status = MLFS_OK;
    std::string message;
    Read(const Shape& shape, const fs::path& dir, const char* console = nullptr) {
        mlfs_error* e = nullptr;
        status = mlfs_fit_read(shape.s, dir.c_str(), console, &fit, &e);
        message = take(e);
    }
    ~Read() { mlfs_fit_free(fit); }
};

// The folder of what the program wrote for a profile. The run's inputs, such as simL2.dat and
// sim.init, lie one level up.
fs::path expected_of(const Profile& p) { return kRoot / "tests/program/fixtures" / p.fixture / "expected"; }

// A copy of a stored run in a fresh folder.
fs::path copy_of(const Profile& p, const char* tag) {
    // The tag keeps the tests of one process apart, and the process ID keeps test processes
    // running at the same time apart.
    const fs::path dir = fs::temp_directory_path() / (std::string("mlfs-read-fit-") + tag + "-" +
                                                      std::to_string(::getpid()));
    // The same tag is used again by each case of a test, and copy_file fails on a target that
    // exists, so what is left of an earlier copy goes first. A folder that does not exist is no
    // error here.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The iterator does not go into subfolders and copy_file does not copy a folder, so a stored
    // run has to be a flat folder of files.
    for (const auto& f : fs::directory_iterator(expected_of(p))) fs::copy_file(f.path(), dir / f.path().filename());
    return dir;
}

// Each number the library gives back is printed in the format of its file and compared as text
// with the whole file, so spacing, order and line ends count too. A failed ASSERT leaves the test,
// and the profiles after it are then not tried.
TEST(ReadFit, TheStoredRunsPrintBackAsTheirFiles) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.fixture);
        const Shape shape(p);
        const fs::path dir = expected_of(p);
        const std::string name = shape.name();
        const std::string console = read_text(dir / "console.txt");
        Read r(shape, dir, console.c_str());
        ASSERT_EQ(r.status, MLFS_OK) << r.message;
        EXPECT_EQ(mlfs_fit_is_read(r.fit), 1);
        const int d2 = shape.size("d2"), npar = shape.size("npar"), nYR = shape.size("nYR"),
                  nYC = shape.size("nYC"), nY2 = shape.size("nY2");
        // The library gets bare pointers without lengths, so the sizes of the shape must be right:
        // square matrices take the square of their order, and alpha takes nalpha.
        std::vector<double> alpha(static_cast<size_t>(shape.size("nalpha"))), v2(static_cast<size_t>(d2 * d2)),
            sgRR(static_cast<size_t>(nYR * nYR)), sgCC(static_cast<size_t>(nYC * nYC)),
            S2I(static_cast<size_t>(npar * npar)), observed(S2I.size()), robust(S2I.size());
        ASSERT_EQ(mlfs_fit_estimates(r.fit, alpha.data(), v2.data(), sgRR.data(), sgCC.data(), nullptr), MLFS_OK);
        ASSERT_EQ(mlfs_fit_S2I(r.fit, S2I.data(), nullptr), MLFS_OK);
        EXPECT_EQ(printed(alpha, 1), read_text(dir / (name + ".alp")));
        EXPECT_EQ(printed(v2, d2), read_text(dir / (name + ".v2")));
        EXPECT_EQ(printed(sgRR, nYR), read_text(dir / (name + ".sgRR")));
        // With nYC of 0 there is no C part: sgCC has no elements, and a column count of 0 could
        // not make rows.
        if (nYC > 0) {
            EXPECT_EQ(printed(sgCC, nYC), read_text(dir / (name + ".sgCC")));
        }
        EXPECT_EQ(printed(S2I, npar), read_text(dir / (name + ".S2I")));
        EXPECT_EQ(std::to_string(mlfs_fit_passes(r.fit)) + "\n", read_text(dir / (name + ".itr")));
        // The covariance files: their first line, then "%24.16e" per number.
        ASSERT_EQ(mlfs_fit_covariances(r.fit, observed.data(), robust.data(), nullptr), MLFS_OK);
        // The pairs hold pointers, so the loop reads the matrices filled above and does not copy
        // them.
        for (const auto& [m, suffix] : {std::pair{&observed, ".vcov_observed"}, std::pair{&robust, ".vcov_robust"}}) {
            // What follows the first line end is compared; the line before it carries the hash of
            // the estimates, which the refusal test below covers.
            const std::string text = read_text(dir / (name + suffix));
            EXPECT_EQ(printed(*m, npar, "%24.16e"), text.substr(text.find('\n') + 1)) << suffix;
        }
        // The report's log-likelihood, as printed.
        char ll[64];
        // The comma after the number belongs to the searched text, so a longer number in the
        // report that merely begins with these digits does not match.
        std::snprintf(ll, sizeof ll, "newlogl: %f, ", mlfs_fit_loglik(r.fit));
        EXPECT_NE(read_text(dir / (name + ".out")).find(ll), std::string::npos) << ll;
        // l2res.out: each line's ID, and uhat at its end.
        const int J = mlfs_fit_count(r.fit, "J");
        // Unit u has its ID at id[u] and its d2 values at uhat[u * d2] onwards, in the order of
        // the lines of l2res.out.
        std::vector<int> id(static_cast<size_t>(J));
        std::vector<double> uhat(static_cast<size_t>(J * d2));
        ASSERT_EQ(mlfs_fit_units(r.fit, id.data(), uhat.data(), nullptr, nullptr), MLFS_OK);
        {
            std::istringstream in(read_text(dir / "l2res.out"));
            std::string line;
            for (int u = 0; u < J; ++u) {
                ASSERT_TRUE(std::getline(in, line));
                // The d2 values of unit u make one printed row. Its line end is then dropped,
                // because getline drops that of the file, while the space after the last number
                // stays in both.
                std::string want = printed(std::vector<double>(uhat.begin() + u * d2, uhat.begin() + (u + 1) * d2), d2);
                want.pop_back();
                // stoi takes the whole number at the start of the line and stops at the first
                // character that is no digit.
                EXPECT_EQ(std::stoi(line), id[static_cast<size_t>(u)]);
                EXPECT_EQ(line.substr(line.size() - want.size()), want) << "unit " << id[static_cast<size_t>(u)];
                std::istringstream tokens(line);
                std::string token;
                int fields = 0;
                while (tokens >> token) ++fields;
                // The comparison of the line's end does not see the columns between the ID and
                // uhat, so their number is checked here: one ID, nY2 values and d2 of uhat.
                EXPECT_EQ(fields, 1 + nY2 + d2);
            }
        }
        // l1Rres.out and l1Cres.out: the records' lines whole; the residuals
        // of mlfs_fit_residuals are theirs.
        for (const char* kind : {"R", "C"}) {
            const bool R = kind[0] == 'R';
            const int nY = R ? nYR : nYC;
            // A shape without outcomes of this kind has no records to compare.
            if (nY == 0) continue;
            const int n = mlfs_fit_count(r.fit, R ? "n1Rval" : "n1Cval");
            std::vector<int> rid(static_cast<size_t>(n));
            std::vector<double> y(static_cast<size_t>(n * nY)), res(y.size()), res2(y.size());
            ASSERT_EQ(mlfs_fit_records(r.fit, kind, rid.data(), y.data(), res.data(), nullptr), MLFS_OK);
            std::string lines;
            for (int i = 0; i < n; ++i) {
                lines += std::to_string(rid[static_cast<size_t>(i)]) + " ";
                // The outcomes and residuals of a record share one line, so they are joined to a
                // row of 2 * nY numbers. With nY of 1 a line holds three: the ID, the outcome and
                // the residual.
                std::vector<double> row(y.begin() + i * nY, y.begin() + (i + 1) * nY);
                row.insert(row.end(), res.begin() + i * nY, res.begin() + (i + 1) * nY);
                lines += printed(row, 2 * nY);
            }
            EXPECT_EQ(lines, read_text(dir / (R ? "l1Rres.out" : "l1Cres.out"))) << kind;
            // Each call asks for one kind of residual and passes null for the other. They must
            // equal those of mlfs_fit_records exactly, without a tolerance.
            ASSERT_EQ(mlfs_fit_residuals(r.fit, R ? res2.data() : nullptr, R ? nullptr : res2.data(), nullptr), MLFS_OK);
            EXPECT_EQ(res2, res);
        }
        // The scoring passes: no cycles, no Newton iterations, the full rank.
        EXPECT_EQ(mlfs_fit_cycles(r.fit, nullptr), -1);
        EXPECT_EQ(mlfs_fit_newton_iterations(r.fit), 0);
        EXPECT_EQ(mlfs_fit_v2_rank(r.fit), d2);
    }
}

// The covariance files hold 17 significant digits: read back, they are the
// doubles the same fit forms in this process.
TEST(ReadFit, CovariancesAreTheDoublesOfTheFitInThisProcess) {
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    const fs::path dir = kRoot / "tests/program/fixtures" / p.fixture;
    mlfs_data* data = nullptr;
    mlfs_error* e = nullptr;
    ASSERT_EQ(mlfs_data_read(shape.s, (dir / "simL2.dat").c_str(), (dir / "simL1R.dat").c_str(),
                             (dir / "simL1C.dat").c_str(), 1, &data, &e), MLFS_OK) << take(e);
    // The start values are one run of numbers: d2 * d2 for v2, then nalpha for alpha, then a
    // single number, then the rest. The pointers given to mlfs_fit_new are offsets into it, so
    // with a d2 of 5 alpha begins at index 25.
    std::vector<double> start;
    {
        std::ifstream in(dir / "sim.init");
        double x;
        while (in >> x) start.push_back(x);
    }
    const int d2 = shape.size("d2"), npar = shape.size("npar");
    mlfs_options o = mlfs_default_options();
    // The two covariance matrices compared below are asked for with this option.
    o.se = MLFS_SE_OBSERVED;
    mlfs_fit* f = nullptr;
    ASSERT_EQ(mlfs_fit_new(data, start.data(), start.data() + d2 * d2, start.data() + d2 * d2 + shape.size("nalpha"),
                           start.data() + d2 * d2 + shape.size("nalpha") + 1, &o, &f, &e), MLFS_OK) << take(e);
    ASSERT_EQ(mlfs_fit_run(f, nullptr, nullptr, &e), MLFS_OK) << take(e);
    std::vector<double> observed(static_cast<size_t>(npar * npar)), robust(observed.size());
    std::vector<double> got_observed(observed.size()), got_robust(observed.size());
    ASSERT_EQ(mlfs_fit_covariances(f, observed.data(), robust.data(), nullptr), MLFS_OK);
    Read r(shape, dir / "expected");
    ASSERT_EQ(r.status, MLFS_OK) << r.message;
    ASSERT_EQ(mlfs_fit_covariances(r.fit, got_observed.data(), got_robust.data(), nullptr), MLFS_OK);
    // memcmp compares the bits, so it also tells 0.0 from -0.0, which == would take as equal.
    EXPECT_EQ(std::memcmp(observed.data(), got_observed.data(), observed.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(robust.data(), got_robust.data(), robust.size() * sizeof(double)), 0);
    EXPECT_EQ(mlfs_fit_count(f, "n1Rval"), mlfs_fit_count(r.fit, "n1Rval"));
    EXPECT_EQ(mlfs_fit_count(f, "J"), mlfs_fit_count(r.fit, "J"));
    // The fit is freed before the data it was made from.
    mlfs_fit_free(f);
    mlfs_data_free(data);
}

// A change of a copy of the stored sim run, and the fault it must give.
struct Doctored {
    // Names the case in the trace of a failure.
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* file;     // the file the message names, in the copy
    // A part of the message, searched for anywhere in it. It is a std::string because one case
    // builds its text from the number of units.
    std::string message;  // what it says of it
};

// The change of `file` by f, which edits its text in place.
std::function<void(const fs::path&)> edit(const char* file, std::function<void(std::string&)> f) {
    // Captures by value, because the function returned runs after edit has ended. Of the file name
    // the pointer alone is copied, so pass a string literal.
    return [=](const fs::path& dir) {
        std::string t = read_text(dir / file);
        f(t);
        write_text(dir / file, t);
    };
}

TEST(ReadFit, FilesOfAnotherRunOrCutShortAreRefused) {
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    const std::string belong = " does not belong to the estimates of this run: ";
    const std::string unfinished = "the run did not finish writing it";
    const std::string l2 = read_text(expected_of(p) / "l2res.out");
    // l2res.out holds one line per level-2 unit, so its line ends count the units.
    const int J = static_cast<int>(std::count(l2.begin(), l2.end(), '\n'));
    // The file a case names is not always the one it changes: the hash covers sim.alp, so a new
    // digit there is reported against sim.vcov_observed. The cut of 20 bytes takes the line end,
    // the last number's 16 characters and 3 of the number before, so the missing line end shows
    // it. The cases with a line too few or too many keep all line ends and are found by the counts
    // in sim.out.
    const Doctored cases[] = {
        {"no hash line", edit("sim.vcov_observed", [](std::string& t) { t.erase(0, t.find('\n') + 1); }),
         "sim.vcov_observed",
         "its first line is not \"# estimates fnv1a32 <hash of sim.alp, sim.sgRR, sim.sgCC and sim.v2>\""},
        {"another hash", edit("sim.vcov_robust", [](std::string& t) { t.replace(0, t.find('\n'), "# estimates fnv1a32 0123abcd"); }), "sim.vcov_robust", "it was written for estimates with the hash 0123abcd, but sim.alp"},
        {"a hash line in capitals", edit("sim.vcov_observed", [](std::string& t) {
             // The bound is the first line end, so the numbers below keep their small e. toupper
             // leaves the line end as it is, so the bound stays put while the line changes.
             for (size_t i = 0; i < t.find('\n'); ++i) t[i] = static_cast<char>(std::toupper(t[i]));
         }), "sim.vcov_observed", "its first line is not"},
        // The final values of another run: the last digit of alpha's first.
        {"other estimates", edit("sim.alp", [](std::string& t) {
             // The first space after the first non-blank ends the first number, and the character
             // before it is that number's last digit.
             const size_t at = t.find(' ', t.find_first_not_of(' ')) - 1;
             // A 9 goes down to 8 and any other digit goes up by one, so the number keeps its
             // width and differs in its last place alone.
             t[at] = t[at] == '9' ? '8' : static_cast<char>(t[at] + 1);
         }), "sim.vcov_observed", "(it comes from another run); run the fit again"},
        {"a unit file missing", [](const fs::path& dir) { fs::remove(dir / "l1Rres.out"); }, "l1Rres.out",
         " is missing: the run did not finish writing it"},
        {"cut inside the last line", edit("l2res.out", [](std::string& t) { t.resize(t.size() - 20); }),
         "l2res.out", " is cut (its last line has no line end): the run did not finish writing it"},
        {"a line short", edit("l1Cres.out", [](std::string& t) { t.erase(0, t.find('\n') + 1); }),
         "l1Cres.out", " lines, but sim.out reports "},
        {"a line too many", edit("l2res.out", [](std::string& t) { t += t.substr(0, t.find('\n') + 1); }),
         "l2res.out", (" holds " + std::to_string(J + 1) + " lines, but sim.out reports " + std::to_string(J) +
                       " level-2 units: it comes from another run, or " + unfinished)},
        {"a number missing in a line", edit("l1Rres.out", [](std::string& t) {
             // The line ends in a space, at end - 1, so the search starts at end - 2, the last
             // digit, and finds the space in front of the last number. Erasing from there to the
             // line end leaves the ID and one number, hence "2 numbers, not 3".
             const size_t end = t.find('\n'), cut = t.rfind(' ', end - 2);
             t.erase(cut, end - cut);
         }), "l1Rres.out", " line 1 holds 2 numbers, not 3"},
        {"a pass count of another run", edit("sim.itr", [](std::string& t) { t = "7\n"; }), "sim.itr",
         " gives 7 passes but "},
        {"a word for a number", edit("sim.v2", [](std::string& t) { t[t.find_first_not_of(' ')] = 'x'; }), "sim.v2",
         ": item 1 (line 1) is \"x"},
    };
    // Each case starts from a fresh copy, so that one change is the only fault in the folder. The
    // checks are EXPECTs, so a failing case still reaches the removal of its copy and the others
    // still run.
    for (const Doctored& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = copy_of(p, "doctored");
        c.change(dir);
        Read r(shape, dir);
        EXPECT_EQ(r.status, MLFS_ERROR_INPUT);
        EXPECT_EQ(r.fit, nullptr);
        const std::string named = (dir / c.file).string();
        // rfind with position 0 tries the start alone, so the message has to begin with the full
        // path of the file.
        EXPECT_EQ(r.message.rfind(named, 0), 0u) << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        if (std::string(c.file).rfind("sim.vcov", 0) == 0) {
            EXPECT_NE(r.message.find(belong), std::string::npos) << r.message;
        }
        fs::remove_all(dir);
    }
}

// The fit is read from a copy without covariance files. Their absence does not stop the read,
// unlike that of a unit file; it shows when the covariances are asked for. The calls that need
// data must give the folder, what cannot be done and the way out.
TEST(ReadFit, WhatNeedsTheDataIsRefusedSayingWhatToDo) {
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    const fs::path dir = copy_of(p, "nodata");
    fs::remove(dir / "sim.vcov_observed");
    fs::remove(dir / "sim.vcov_robust");
    Read r(shape, dir);
    ASSERT_EQ(r.status, MLFS_OK) << r.message;
    const std::string from = "this fit was read from the run in " + dir.string();
    mlfs_error* e = nullptr;
    EXPECT_EQ(mlfs_fit_run(r.fit, nullptr, nullptr, &e), MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), from + ", which holds no data: it cannot run passes; fit the data in this process "
                              "(mlfs_data_read, mlfs_fit_new) to run them");
    EXPECT_EQ(mlfs_fit_step(r.fit, nullptr, &e), MLFS_ERROR_ARGUMENT);
    // Frees the error; the text of this one is not compared.
    take(e);
    EXPECT_EQ(mlfs_fit_impute(r.fit, 1, 1, MLFS_IMPUTE_FIXED, nullptr, nullptr, nullptr, nullptr, &e),
              MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), from + ", which holds no data: it cannot impute; fit the data in this process "
                              "(mlfs_data_read, mlfs_fit_new) to impute");
    std::vector<double> fixed(100);
    EXPECT_EQ(mlfs_fit_fixed_covariance(r.fit, fixed.data(), &e), MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), from + ", which holds no data: it cannot form the covariance of the fixed "
                              "effects at the estimated covariances; fit the data in this process "
                              "(mlfs_data_read, mlfs_fit_new) to form it");
    // A non-null third output is what is refused here. With null in its place the same call
    // succeeds in the first test, since IDs and uhat can be had from the run.
    std::vector<double> Vu(1000000);
    EXPECT_EQ(mlfs_fit_units(r.fit, nullptr, nullptr, Vu.data(), &e), MLFS_ERROR_ARGUMENT);
    EXPECT_NE(take(e).find("l2res.out holds uhat only"), std::string::npos);
    // No covariance files: why, from the console when it says.
    EXPECT_EQ(mlfs_fit_covariances(r.fit, nullptr, nullptr, &e), MLFS_ERROR_NUMERIC);
    EXPECT_EQ(take(e), "the run in " + dir.string() +
                           " did not write sim.vcov_observed and sim.vcov_robust (a run without MLFS_SE=observed?)");
    // When the console text holds the program's own reason, that line comes back as the message,
    // in place of the general one above.
    const std::string why = "MLFS_SE=observed: sim.vcov_observed and sim.vcov_robust not written: v2 has rank 4 of 5.";
    Read said(shape, dir, ("\npass 1\n" + why + "\n").c_str());
    EXPECT_EQ(mlfs_fit_covariances(said.fit, nullptr, nullptr, &e), MLFS_ERROR_NUMERIC);
    EXPECT_EQ(take(e), why);
    // The means of records need the units' covariates, which the run does not hold.
    const int id[] = {1};
    const double zd[] = {0.0};
    // The fields are the row count, the IDs, then outcomes, w, z and d, then the column counts of
    // these four in the same order. A block that is null has the count 0: here no outcomes and no
    // w, and one column each of z and d.
    const mlfs_table rec{1, id, nullptr, nullptr, zd, zd, 0, 0, 1, 1};
    double out[1];
    EXPECT_EQ(mlfs_fit_predict(r.fit, "R", &rec, nullptr, nullptr, 1, out, &e), MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), from + ", which holds no data: give the units the records name (their IDs "
                              "and covariates w) to have their means");
    // A fit of mlfs_fit_new has no records of a run.
    fs::remove_all(dir);
}

TEST(ReadFit, TheMeansOfRecordsTakeTheRunsEstimatesAndUhat) {
    // The mean is worked out by hand from alpha and uhat, once without the unit's own effects and
    // once with them.
    const Profile& p = kProfiles[0];  // sim: nW2 1, nZR 1, nDR 1
    const Shape shape(p);
    Read r(shape, expected_of(p));
    ASSERT_EQ(r.status, MLFS_OK) << r.message;
    const int J = mlfs_fit_count(r.fit, "J"), d2 = shape.size("d2");
    std::vector<int> ids(static_cast<size_t>(J));
    std::vector<double> uhat(static_cast<size_t>(J * d2)), alpha(static_cast<size_t>(shape.size("nalpha")));
    mlfs_error* e = nullptr;
    ASSERT_EQ(mlfs_fit_units(r.fit, ids.data(), uhat.data(), nullptr, &e), MLFS_OK) << take(e);
    ASSERT_EQ(mlfs_fit_estimates(r.fit, alpha.data(), nullptr, nullptr, nullptr, &e), MLFS_OK);
    // A record of the last unit at z = 1, d = 2, its unit at w = 0.5: alpha is
    // (R fixed d1, C fixed d1, then the means of the R intercept and slope on
    // (1, w1), ...), uhat's first two columns the unit's R intercept and slope.
    const int id[] = {ids.back()};
    const double z[] = {1.0}, d[] = {2.0}, w[] = {0.5};
    const mlfs_table rec{1, id, nullptr, nullptr, z, d, 0, 0, 1, 1};
    // The units table gives the w of the unit that the record names, which the run's files do not
    // hold. The two tables are joined by the ID.
    const mlfs_table units{1, id, nullptr, w, nullptr, nullptr, 0, 1, 0, 0};
    double p0 = 0.0, p1 = 0.0;
    // The argument before the output chooses the mean: 0 takes the fixed part, 1 adds the unit's
    // uhat.
    ASSERT_EQ(mlfs_fit_predict(r.fit, "R", &rec, nullptr, &units, 0, &p0, &e), MLFS_OK) << take(e);
    ASSERT_EQ(mlfs_fit_predict(r.fit, "R", &rec, nullptr, &units, 1, &p1, &e), MLFS_OK) << take(e);
    // The row of the last unit, which is the unit of ids.back().
    const double* u = uhat.data() + static_cast<size_t>((J - 1) * d2);
    // d = 2 times alpha[0], then the intercept at w = 0.5, then the slope at w = 0.5 times z = 1.
    // alpha[1] belongs to the C records and has no part in the mean of an R record.
    const double fixed = 2.0 * alpha[0] + (alpha[2] + 0.5 * alpha[3]) + (alpha[4] + 0.5 * alpha[5]);
    EXPECT_NEAR(p0, fixed, 1e-12 * std::fabs(fixed));
    // The unit adds its intercept u[0] and its slope u[1] times z = 1.
    EXPECT_NEAR(p1, fixed + u[0] + u[1], 1e-12 * std::fabs(fixed));
}

// The loop's lines, as the programs print them (the report holds the
// Newton finish's, the console the SQUAREM line too).
TEST(ReadFit, TheLoopsCountsComeFromTheProgramsLines) {
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    const fs::path dir = expected_of(p);
    // The counts wanted for each console text. Without a loop line cycles and fallbacks are both
    // -1, and the iterations and gradient 0. The rank is the full 5 unless a line gives another,
    // as the first case does with 4. The gradient is also taken from the line of a skipped finish,
    // which says "gradient" without "projected".
    struct Case {
        const char* console;
        int cycles, fallbacks, iterations, rank;
        double gradient;
    } cases[] = {
        {"\nMLFS_ACCEL=newton: 27 passes, 3 Newton iterations, 9 cycles, 1 fallbacks; no step raises the "
         "function, projected gradient 2.5e-07\n\nv2 has rank 4 of 5 at the maximum\n",
         9, 1, 3, 4, 2.5e-07},
        {"MLFS_ACCEL=newton: 27 passes, 3 Newton iterations, 9 cycles, 1 fallbacks; converged, projected "
         "gradient 1e-09\n", 9, 1, 3, 5, 1e-09},
        {"MLFS_ACCEL=newton: 12 passes, 0 Newton iterations, 4 cycles, 0 fallbacks; finish skipped "
         "(level-2 unit 17 has 900 observed values), gradient 0.003\n", 4, 0, 0, 5, 0.003},
        {"MLFS_ACCEL=squarem: 18 passes, 6 cycles, 0 fallbacks\n", 6, 0, 0, 5, 0},
        {"", -1, -1, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        // The folder is the same in each case, so what differs between the results comes from the
        // console text.
        Read r(shape, dir, c.console);
        ASSERT_EQ(r.status, MLFS_OK) << r.message;
        // Starts at 0, so the -1 wanted without a loop line shows that the call wrote it.
        int fallbacks = 0;
        EXPECT_EQ(mlfs_fit_cycles(r.fit, &fallbacks), c.cycles);
        EXPECT_EQ(fallbacks, c.fallbacks);
        EXPECT_EQ(mlfs_fit_newton_iterations(r.fit), c.iterations);
        EXPECT_EQ(mlfs_fit_v2_rank(r.fit), c.rank);
        EXPECT_EQ(mlfs_fit_projected_gradient(r.fit), c.gradient);
    }
}

// The numbers of the stored runs' data files, made into tables, are the
// data the library reads from the files: the fits of both are the same
// doubles.
TEST(ReadNumbers, TheDataReadersNumbers) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.fixture);
        const Shape shape(p);
        const fs::path dir = kRoot / "tests/program/fixtures" / p.fixture;
        // Reads one data file into a vector and frees the library's array at once. The failure
        // check is an EXPECT, because an ASSERT cannot leave a function that returns a value.
        auto numbers = [&](const char* which) {
            double* x = nullptr;
            size_t n = 0;
            mlfs_error* e = nullptr;
            EXPECT_EQ(mlfs_read_numbers((dir / mlfs_shape_file(shape.s, which)).c_str(), &x, &n, &e), MLFS_OK)
                << take(e);
            std::vector<double> v(x, x + n);
            mlfs_numbers_free(x);
            return v;
        };
        // The columns of a data file taken apart: one ID and one outcome per record, with a and b
        // stored record after record.
        struct Split {
            std::vector<int> id;
            std::vector<double> y, a, b;
        };
        // Records of 2 + na + nb numbers: the ID, the outcome, then a and b.
        auto split = [](const std::vector<double>& x, int na, int nb) {
            Split s;
            const size_t w = static_cast<size_t>(2 + na + nb);
            // Steps by whole records. For sim, with one z and one d, w is 4: the first record is
            // x[0] to x[3], with a from x[2] and b from x[3]. Numbers that do not fill a record at
            // the end are left out.
            for (size_t i = 0; i + w <= x.size(); i += w) {
                s.id.push_back(static_cast<int>(x[i]));
                s.y.push_back(x[i + 1]);
                s.a.insert(s.a.end(), x.begin() + static_cast<long>(i + 2), x.begin() + static_cast<long>(i + 2 + na));
                s.b.insert(s.b.end(), x.begin() + static_cast<long>(i + 2 + na), x.begin() + static_cast<long>(i + w));
            }
            return s;
        };
        // Level-2 records have one block of covariates, so b stays empty.
        const Split L2 = split(numbers("L2"), shape.size("nW2"), 0);
        const Split R = split(numbers("L1R"), shape.size("nZR"), shape.size("nDR"));
        const Split C = split(numbers("L1C"), shape.size("nZC"), shape.size("nDC"));
        // The tables point into the vectors of the Splits, so these have to live at least until
        // mlfs_data_from_tables has returned.
        const mlfs_table units{static_cast<int>(L2.id.size()), L2.id.data(), L2.y.data(), L2.a.data(), nullptr,
                               nullptr, 1, shape.size("nW2"), 0, 0};
        const mlfs_table tR{static_cast<int>(R.id.size()), R.id.data(), R.y.data(), nullptr, R.a.data(),
                            R.b.data(), 1, 0, shape.size("nZR"), shape.size("nDR")};
        const mlfs_table tC{static_cast<int>(C.id.size()), C.id.data(), C.y.data(), nullptr, C.a.data(),
                            C.b.data(), 1, 0, shape.size("nZC"), shape.size("nDC")};
        mlfs_data *tables = nullptr, *files = nullptr;
        mlfs_error* e = nullptr;
        ASSERT_EQ(mlfs_data_from_tables(shape.s, &units, &tR, &tC, &tables, &e), MLFS_OK) << take(e);
        ASSERT_EQ(mlfs_data_read(shape.s, (dir / mlfs_shape_file(shape.s, "L2")).c_str(),
                                 (dir / mlfs_shape_file(shape.s, "L1R")).c_str(),
                                 (dir / mlfs_shape_file(shape.s, "L1C")).c_str(), 1, &files, &e), MLFS_OK)
            << take(e);
        std::vector<double> start;
        {
            std::ifstream in(dir / (shape.name() + ".init"));
            double x;
            while (in >> x) start.push_back(x);
        }
        const int d2 = shape.size("d2"), na = shape.size("nalpha");
        // est[0] is of the fit from the tables, est[1] of the fit from the files, in the order of
        // both.
        std::vector<double> est[2];
        mlfs_data* both[2] = {tables, files};
        for (int k = 0; k < 2; ++k) {
            mlfs_options o = mlfs_default_options();
            // A few passes are enough: the same data and start values give the same doubles after
            // each pass, so the fits need not run to the end to be compared.
            o.max_passes = 3;
            mlfs_fit* f = nullptr;
            ASSERT_EQ(mlfs_fit_new(both[k], start.data(), start.data() + d2 * d2, start.data() + d2 * d2 + na,
                                   start.data() + d2 * d2 + na + 1, &o, &f, &e), MLFS_OK) << take(e);
            mlfs_fit_run(f, nullptr, nullptr, nullptr);
            est[k].resize(static_cast<size_t>(mlfs_shape_size(shape.s, "npar") * mlfs_shape_size(shape.s, "npar")));
            mlfs_fit_S2I(f, est[k].data(), nullptr);
            mlfs_fit_free(f);
        }
        EXPECT_EQ(std::memcmp(est[0].data(), est[1].data(), est[0].size() * sizeof(double)), 0);
        mlfs_data_free(tables);
        mlfs_data_free(files);
    }
}

TEST(ReadNumbers, NotANumberIsNaNAndAMissingFileAFault) {
    const fs::path path = fs::temp_directory_path() / ("mlfs-numbers-" + std::to_string(::getpid()));
    // Twelve items on three lines, counted on across the line ends: got[3] is the 8 of the second
    // line and got[4] the -1.5 that starts the third. "?", ".", "NA" and also "inf" come back as
    // NaN, while the hexadecimal 0x1p3 is a number, 1 * 2^3 = 8.
    write_text(path, "7 ? 0.0003986006\n8\n-1.5 +2.25 . NA 1e5 -0.0000000000 inf 0x1p3\n");
    double* x = nullptr;
    size_t n = 0;
    mlfs_error* e = nullptr;
    ASSERT_EQ(mlfs_read_numbers(path.c_str(), &x, &n, &e), MLFS_OK) << take(e);
    ASSERT_EQ(n, 12u);
    const std::vector<double> got(x, x + n);
    mlfs_numbers_free(x);
    EXPECT_EQ(got[0], 7);
    EXPECT_TRUE(std::isnan(got[1]));
    // 3986006 and 1e10 are both exact doubles, so the one rounding of the division gives the
    // double nearest to 0.0003986006.
    EXPECT_EQ(got[2], 3986006 / 1e10);  // the nearest double, which R's reader misses
    EXPECT_EQ(got[4], -1.5);
    EXPECT_EQ(got[5], 2.25);
    EXPECT_TRUE(std::isnan(got[6]) && std::isnan(got[7]));
    EXPECT_EQ(got[8], 1e5);
    // -0.0 == 0 holds, so the sign has to be asked for separately.
    EXPECT_TRUE(got[9] == 0 && std::signbit(got[9]));
    EXPECT_TRUE(std::isnan(got[10]));
    EXPECT_EQ(got[11], 8);
    fs::remove(path);
    // x still has the address freed above, so the null checked at the end shows that a failed call
    // resets it.
    EXPECT_EQ(mlfs_read_numbers(path.c_str(), &x, &n, &e), MLFS_ERROR_INPUT);
    EXPECT_EQ(take(e), "\nCannot open input file " + path.string() + "!\n");
    EXPECT_EQ(x, nullptr);
}

}  // namespace
