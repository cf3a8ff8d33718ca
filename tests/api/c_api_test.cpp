// The C interface of the library against the programs' stored runs: a fit
// from the data files and one from the same data as tables in memory give
// the programs' final values, S2I, unit means and residuals to the last
// printed digit; faults come back as statuses with messages that name the
// table, row and ID; two fits of different shapes on two threads at once
// give what each gives alone. Shapes of the general model (several outcomes
// per unit and per record, one kind of record) against runs of mlfs
// --profile on data drawn from the model.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/stored_runs.h"
#include "mlfs/mlfs.h"
#include "profile/description.h"
#include "profile/runtime_dims.h"
#include "support/general_data.h"
#include "support/sanitizer.h"

namespace {

namespace fs = std::filesystem;

using namespace api_test;

// As the programs print a matrix: "%15.10f " per number, a line per row.
std::string printed(const std::vector<double>& x, int rows, int cols) {
    std::string out;
    char buf[512];
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            std::snprintf(buf, sizeof buf, "%15.10f ", x[static_cast<size_t>(i * cols + j)]);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

std::string take(mlfs_error* e) {
    std::string m = mlfs_error_message(e);
    mlfs_error_free(e);
    return m;
}

struct Shape {
    mlfs_shape* s = nullptr;
    explicit Shape(const Profile& p) : Shape(kRoot / p.description) {}
    explicit Shape(const fs::path& file) {
        mlfs_error* e = nullptr;
        if (mlfs_shape_read(file.c_str(), &s, &e) != MLFS_OK) ADD_FAILURE() << take(e);
    }
    ~Shape() { mlfs_shape_free(s); }
    int size(const char* name) const { return mlfs_shape_size(s, name); }
};

// The start values of an initial-value file: v2, alpha, sgRR (nYR x nYR)
// and sgCC (nYC x nYC).
struct Start {
    std::vector<double> v2, alpha, sgRR, sgCC;
    const double* cc() const { return sgCC.empty() ? nullptr : sgCC.data(); }
};
Start start_of(const Shape& shape, const fs::path& file) {
    std::ifstream in(file);
    Start s;
    s.v2.resize(static_cast<size_t>(shape.size("d2") * shape.size("d2")));
    s.alpha.resize(static_cast<size_t>(shape.size("nalpha")));
    s.sgRR.resize(static_cast<size_t>(shape.size("nYR") * shape.size("nYR")));
    s.sgCC.resize(static_cast<size_t>(shape.size("nYC") * shape.size("nYC")));
    for (std::vector<double>* v : {&s.v2, &s.alpha, &s.sgRR, &s.sgCC})
        for (double& x : *v) in >> x;
    return s;
}

// What a fit gives, as numbers.
struct Result {
    std::vector<double> alpha, v2, sgRR, sgCC, S2I, uhat, Vu, resR, resC;
    std::vector<int> id;
    double loglik = 0;
    int passes = 0;
    int newton_iterations = 0, v2_rank = 0;
    double projected_gradient = 0;
    int reml = 0;
};

Result fit(const Shape& shape, mlfs_data* data, const Start& st, int threads,
           mlfs_loop loop = MLFS_LOOP_SCORING, int reml = 0) {
    Result r;
    mlfs_options o = mlfs_default_options();
    o.threads = threads;
    o.loop = loop;
    o.reml = reml;
    mlfs_fit* f = nullptr;
    mlfs_error* e = nullptr;
    if (mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, &e) != MLFS_OK) {
        ADD_FAILURE() << take(e);
        return r;
    }
    EXPECT_EQ(mlfs_fit_run(f, nullptr, nullptr, &e), MLFS_OK) << (e ? take(e) : "");
    const int d2 = shape.size("d2"), npar = shape.size("npar");
    const int nYR = shape.size("nYR"), nYC = shape.size("nYC");
    const int J = mlfs_data_count(data, "J");
    r.alpha.resize(static_cast<size_t>(shape.size("nalpha")));
    r.v2.resize(static_cast<size_t>(d2 * d2));
    r.sgRR.resize(static_cast<size_t>(nYR * nYR));
    r.sgCC.resize(static_cast<size_t>(nYC * nYC));
    r.S2I.resize(static_cast<size_t>(npar * npar));
    r.uhat.resize(static_cast<size_t>(J * d2));
    r.Vu.resize(static_cast<size_t>(J * d2 * d2));
    r.id.resize(static_cast<size_t>(J));
    r.resR.resize(static_cast<size_t>(mlfs_data_count(data, "NR") * nYR));
    r.resC.resize(static_cast<size_t>(mlfs_data_count(data, "NC") * nYC));
    mlfs_fit_estimates(f, r.alpha.data(), r.v2.data(), r.sgRR.data(), r.sgCC.data(), nullptr);
    mlfs_fit_S2I(f, r.S2I.data(), nullptr);
    EXPECT_EQ(mlfs_fit_units(f, r.id.data(), r.uhat.data(), r.Vu.data(), nullptr), MLFS_OK);
    EXPECT_EQ(mlfs_fit_residuals(f, r.resR.data(), r.resC.data(), nullptr), MLFS_OK);
    r.loglik = mlfs_fit_loglik(f);
    r.passes = mlfs_fit_passes(f);
    r.newton_iterations = mlfs_fit_newton_iterations(f);
    r.v2_rank = mlfs_fit_v2_rank(f);
    r.projected_gradient = mlfs_fit_projected_gradient(f);
    r.reml = mlfs_fit_reml(f);
    mlfs_fit_free(f);
    return r;
}

fs::path fixture_dir(const Profile& p) { return kRoot / "tests/program/fixtures" / p.fixture; }

// The data files of the shape in dir (no kind-C file for one kind of
// record).
mlfs_data* read_data(const Shape& shape, const fs::path& dir) {
    mlfs_data* data = nullptr;
    mlfs_error* e = nullptr;
    const char* C = mlfs_shape_file(shape.s, "L1C");
    const std::string fileC = C != nullptr ? (dir / C).string() : "";
    const mlfs_status st = mlfs_data_read(shape.s, (dir / mlfs_shape_file(shape.s, "L2")).c_str(),
                                          (dir / mlfs_shape_file(shape.s, "L1R")).c_str(),
                                          C != nullptr ? fileC.c_str() : nullptr, 1, &data, &e);
    if (st != MLFS_OK) ADD_FAILURE() << take(e);
    return data;
}

// A data file as a table: the ID, the outcome (NaN for a missing mark),
// then `covariates` numbers per line.
struct Table {
    std::vector<int> id;
    std::vector<double> y, x;
};
Table table_of(const fs::path& file, int covariates) {
    Table t;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string token;
        if (!(row >> token)) continue;
        t.id.push_back(std::stoi(token));
        row >> token;
        char* end = nullptr;
        const double y = std::strtod(token.c_str(), &end);
        t.y.push_back(*end == '\0' && end != token.c_str() ? y : std::nan(""));
        for (int j = 0; j < covariates; ++j) {
            double v = 0;
            row >> v;
            t.x.push_back(v);
        }
    }
    return t;
}

mlfs_data* tables_data(const Shape& shape, const fs::path& dir) {
    const int nZR = shape.size("nZR"), nDR = shape.size("nDR");
    const int nZC = shape.size("nZC"), nDC = shape.size("nDC");
    const Table L2 = table_of(dir / mlfs_shape_file(shape.s, "L2"), shape.size("nW2"));
    const Table R = table_of(dir / mlfs_shape_file(shape.s, "L1R"), nZR + nDR);
    const Table C = table_of(dir / mlfs_shape_file(shape.s, "L1C"), nZC + nDC);
    // The records' covariates apart: z, then d.
    auto split = [](const Table& t, int nZ, int nD, std::vector<double>& z, std::vector<double>& d) {
        for (size_t i = 0; i < t.id.size(); ++i) {
            for (int j = 0; j < nZ; ++j) z.push_back(t.x[i * static_cast<size_t>(nZ + nD) + static_cast<size_t>(j)]);
            for (int j = 0; j < nD; ++j) d.push_back(t.x[i * static_cast<size_t>(nZ + nD) + static_cast<size_t>(nZ + j)]);
        }
    };
    std::vector<double> zR, dR, zC, dC;
    split(R, nZR, nDR, zR, dR);
    split(C, nZC, nDC, zC, dC);
    const mlfs_table units{static_cast<int>(L2.id.size()), L2.id.data(), L2.y.data(), L2.x.data(), nullptr, nullptr,
                           1, shape.size("nW2"), 0, 0};
    const mlfs_table tR{static_cast<int>(R.id.size()), R.id.data(), R.y.data(), nullptr, zR.data(), dR.data(),
                        1, 0, nZR, nDR};
    const mlfs_table tC{static_cast<int>(C.id.size()), C.id.data(), C.y.data(), nullptr, zC.data(), dC.data(),
                        1, 0, nZC, nDC};
    mlfs_data* data = nullptr;
    mlfs_error* e = nullptr;
    if (mlfs_data_from_tables(shape.s, &units, &tR, &tC, &data, &e) != MLFS_OK) ADD_FAILURE() << take(e);
    return data;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
    return true;
}

TEST(CApi, FromFilesAndFromTablesTheProgramsRun) {
    for (const Profile& p : kProfiles) {
        SCOPED_TRACE(p.fixture);
        const Shape shape(p);
        const fs::path dir = fixture_dir(p);
        const fs::path expected = dir / "expected";
        const std::string name = mlfs_shape_name(shape.s);
        const Start st = start_of(shape, dir / (name + ".init"));
        mlfs_data* files = read_data(shape, dir);
        mlfs_data* tables = tables_data(shape, dir);
        ASSERT_NE(files, nullptr);
        ASSERT_NE(tables, nullptr);
        const Result a = fit(shape, files, st, 1);
        const Result b = fit(shape, tables, st, 3);
        const int d2 = shape.size("d2"), npar = shape.size("npar");
        EXPECT_EQ(printed(a.alpha, static_cast<int>(a.alpha.size()), 1), read_text(expected / (name + ".alp")));
        EXPECT_EQ(printed(a.v2, d2, d2), read_text(expected / (name + ".v2")));
        EXPECT_EQ(printed(a.sgRR, 1, 1), read_text(expected / (name + ".sgRR")));
        EXPECT_EQ(printed(a.sgCC, 1, 1), read_text(expected / (name + ".sgCC")));
        EXPECT_EQ(printed(a.S2I, npar, npar), read_text(expected / (name + ".S2I")));
        EXPECT_EQ(std::to_string(a.passes) + "\n", read_text(expected / (name + ".itr")));
        // Every unit's line of l2res.out: its ID, then uhat.
        std::map<int, std::string> l2res;
        {
            std::istringstream in(read_text(expected / "l2res.out"));
            std::string line;
            while (std::getline(in, line)) l2res[std::stoi(line)] = line;
        }
        for (size_t u = 0; u < a.id.size(); ++u) {
            const std::string& line = l2res.at(a.id[u]);
            std::vector<double> mean(a.uhat.begin() + static_cast<long>(u) * d2,
                                     a.uhat.begin() + static_cast<long>(u + 1) * d2);
            std::string want = printed(mean, 1, d2);
            want.pop_back();
            EXPECT_EQ(line.substr(line.size() - want.size()), want) << "unit " << a.id[u];
            // Vu is a covariance: symmetric and with a diagonal that is not
            // negative, up to rounding (an observed level-2 outcome's
            // residual has variance 0 given the data).
            const double* V = a.Vu.data() + u * static_cast<size_t>(d2 * d2);
            for (int i = 0; i < d2; ++i) {
                EXPECT_GT(V[i * d2 + i], -1e-12);
                for (int k = 0; k < i; ++k) EXPECT_NEAR(V[i * d2 + k], V[k * d2 + i], 1e-12);
            }
        }
        // The residuals of l1Rres.out, unit by unit, among the records' in input order.
        {
            std::multiset<std::string> want, got;
            std::istringstream in(read_text(expected / "l1Rres.out"));
            std::string line;
            while (std::getline(in, line)) want.insert(line.substr(0, line.find(' ')) + line.substr(line.size() - 16));
            const Table R = table_of(dir / mlfs_shape_file(shape.s, "L1R"), 0);
            for (size_t r = 0; r < a.resR.size(); ++r) {
                // NaN exactly at a record whose outcome is missing.
                EXPECT_EQ(std::isnan(a.resR[r]), std::isnan(R.y[r])) << "record " << r;
                if (std::isnan(a.resR[r])) continue;
                char buf[64];
                std::snprintf(buf, sizeof buf, "%15.10f ", a.resR[r]);
                got.insert(std::to_string(R.id[r]) + buf);
            }
            EXPECT_EQ(got, want);
        }
        // From tables, on three threads: the same doubles.
        EXPECT_TRUE(same_bits(a.alpha, b.alpha));
        EXPECT_TRUE(same_bits(a.v2, b.v2));
        EXPECT_TRUE(same_bits(a.sgRR, b.sgRR));
        EXPECT_TRUE(same_bits(a.sgCC, b.sgCC));
        EXPECT_TRUE(same_bits(a.S2I, b.S2I));
        EXPECT_TRUE(same_bits(a.uhat, b.uhat));
        EXPECT_TRUE(same_bits(a.Vu, b.Vu));
        EXPECT_TRUE(same_bits(a.resR, b.resR));
        EXPECT_TRUE(same_bits(a.resC, b.resC));
        EXPECT_EQ(a.id, b.id);
        mlfs_data_free(files);
        mlfs_data_free(tables);
    }
}

// Two fits of different shapes at the same time, each on threads of its
// own, give the doubles each gives alone.
TEST(CApi, TwoShapesInOneProcessAtOnce) {
    const Profile& p1 = kProfiles[0];
    const Profile& p2 = kProfiles[1];
    const Shape s1(p1), s2(p2);
    mlfs_data* d1 = read_data(s1, fixture_dir(p1));
    mlfs_data* d2 = read_data(s2, fixture_dir(p2));
    const Start st1 = start_of(s1, fixture_dir(p1) / (std::string(mlfs_shape_name(s1.s)) + ".init"));
    const Start st2 = start_of(s2, fixture_dir(p2) / (std::string(mlfs_shape_name(s2.s)) + ".init"));
    const Result alone1 = fit(s1, d1, st1, 2), alone2 = fit(s2, d2, st2, 2);
    Result both1, both2;
    std::thread t1([&] { both1 = fit(s1, d1, st1, 2); });
    std::thread t2([&] { both2 = fit(s2, d2, st2, 2); });
    t1.join();
    t2.join();
    EXPECT_TRUE(same_bits(alone1.alpha, both1.alpha) && same_bits(alone1.S2I, both1.S2I) &&
                same_bits(alone1.uhat, both1.uhat));
    EXPECT_TRUE(same_bits(alone2.alpha, both2.alpha) && same_bits(alone2.S2I, both2.S2I) &&
                same_bits(alone2.uhat, both2.uhat));
    mlfs_data_free(d1);
    mlfs_data_free(d2);
}

// The level-2 designs of the descriptions' keys and layouts, row by row, as
// the descriptions state them (test_design's keys, the first-five layout of
// L1Cw8Rw1R2A, the full designs of a general shape with two level-2
// outcomes and of one with none).
TEST(CApi, DesignsRowByRow) {
    using Rows = std::vector<std::vector<int>>;
    auto design = [](const Shape& shape, const char* block) {
        Rows rows;
        for (int r = 0;; ++r) {
            const int n = mlfs_shape_design(shape.s, block, r, nullptr, 0);
            if (n < 0) break;
            std::vector<int> terms(static_cast<size_t>(n));
            EXPECT_EQ(mlfs_shape_design(shape.s, block, r, terms.data(), n), n);
            rows.push_back(terms);
        }
        return rows;
    };
    struct Case {
        const char* description;
        Rows R, C, Y2;
    };
    const std::vector<Case> cases = {
        {"tests/profiles/test_design.profile", {{0, 1, 3}, {0}, {2}}, {{0, 1, 2, 3}, {0}}, {{0, 2}}},
        {"profiles/L1Cw8Rw1R2A.profile", {{0, 1, 2, 3, 4}, {0}},
         Rows(4, {0, 1, 2, 3, 4, 5, 6, 7}), {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {"tests/profiles/test_gen_two_level2.profile", {{0, 1}, {0}, {0, 2}, {0}},
         Rows(2, {0, 1, 2}), {{0, 1, 2}, {0, 1}}},
        {"tests/profiles/test_gen_no_fixed.profile", {{0, 1}, {0, 1}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const Shape shape(kRoot / c.description);
        EXPECT_EQ(design(shape, "R"), c.R);
        EXPECT_EQ(design(shape, "C"), c.C);
        EXPECT_EQ(design(shape, "Y2"), c.Y2);
        EXPECT_EQ(static_cast<int>(c.R.size()), shape.size("qR"));
        EXPECT_EQ(static_cast<int>(c.C.size()), shape.size("qC"));
        EXPECT_EQ(static_cast<int>(c.Y2.size()), shape.size("nY2"));
    }
    // Fewer places than terms: the first ones, and the count of all.
    const Shape shape(kRoot / "tests/profiles/test_design.profile");
    int first[2] = {-7, -7};
    EXPECT_EQ(mlfs_shape_design(shape.s, "C", 0, first, 2), 4);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 1);
    // No such block or row; no places to write to.
    EXPECT_EQ(mlfs_shape_design(shape.s, "Y", 0, nullptr, 0), -1);
    EXPECT_EQ(mlfs_shape_design(shape.s, "R", -1, nullptr, 0), -1);
    EXPECT_EQ(mlfs_shape_design(shape.s, "R", 0, nullptr, 3), -1);
    EXPECT_EQ(mlfs_shape_design(nullptr, "R", 0, nullptr, 0), -1);
}

TEST(CApi, FaultsAreStatusesWithTheirMessages) {
    const Shape shape(kProfiles[0]);  // sim: one w, one z and one d of each kind
    const int id[] = {1, 2, 2};
    const double y[] = {0.5, std::nan(""), 1.0};
    const double w[] = {0.1, 0.2, 0.3};
    const int rid[] = {1, 9};
    const double ry[] = {1.0, 2.0}, rz[] = {0.1, 0.2}, rd[] = {0.3, 0.4};
    const double bad[] = {0.1, INFINITY};
    struct Case {
        const char* what;
        mlfs_table units, R, C;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"repeated ID", {3, id, y, w, nullptr, nullptr, 1, 1, 0, 0}, {}, {},
         "\nRow 3 (ID 2) of the level-2 units: the ID is also that of row 2!\n"},
        {"unknown unit", {2, id, y, w, nullptr, nullptr, 1, 1, 0, 0}, {2, rid, ry, nullptr, rz, rd, 1, 0, 1, 1}, {},
         "\nRow 2 (ID 9) of the kind-R records: no level-2 unit has this ID!\n"},
        {"infinite covariate", {2, id, y, bad, nullptr, nullptr, 1, 1, 0, 0}, {}, {},
         "\nRow 2 (ID 2) of the level-2 units: covariate w 1 is inf, not a finite number!\n"},
        {"no units", {0, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0, 0}, {}, {},
         "\nNo level-2 units in the level-2 units!\n"},
        {"missing array", {2, id, y, nullptr, nullptr, nullptr, 1, 1, 0, 0}, {}, {},
         "\nThe level-2 units has 2 rows but no array of covariates w!\n"},
        // Widths that are not the shape's counts.
        {"units without widths", {2, id, y, w, nullptr, nullptr, 0, 0, 0, 0}, {}, {},
         "\nThe level-2 units: y has 0 columns (ny), but nY2 of the shape is 1!\n"},
        {"two covariates w", {2, id, y, w, nullptr, nullptr, 1, 2, 0, 0}, {}, {},
         "\nThe level-2 units: w has 2 columns (nw), but nW2 of the shape is 1!\n"},
        {"two outcomes per record", {2, id, y, w, nullptr, nullptr, 1, 1, 0, 0}, {1, rid, ry, nullptr, rz, rd, 2, 0, 1, 1}, {},
         "\nThe kind-R records: y has 2 columns (ny), but nYR of the shape is 1!\n"},
        {"no z of kind C", {2, id, y, w, nullptr, nullptr, 1, 1, 0, 0}, {}, {1, rid, ry, nullptr, rz, rd, 1, 0, 0, 1},
         "\nThe kind-C records: z has 0 columns (nz), but nZC of the shape is 1!\n"},
        {"three d of kind C", {2, id, y, w, nullptr, nullptr, 1, 1, 0, 0}, {}, {1, rid, ry, nullptr, rz, rd, 1, 0, 1, 3},
         "\nThe kind-C records: d has 3 columns (nd), but nDC of the shape is 1!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mlfs_data* data = nullptr;
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_data_from_tables(shape.s, &c.units, &c.R, &c.C, &data, &e), MLFS_ERROR_INPUT);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(mlfs_error_status(e), MLFS_ERROR_INPUT);
        EXPECT_EQ(take(e), c.message);
    }
    // A description in memory, with the programs' message.
    mlfs_shape* s = nullptr;
    mlfs_error* e = nullptr;
    EXPECT_EQ(mlfs_shape_from_text("mine.profile", "name = mine\nnW2 = 99\n", &s, &e), MLFS_ERROR_INPUT);
    EXPECT_EQ(take(e), "mine.profile:2: nW2 must be a whole number from 0 to 20, not '99'");
    // A data file that is not there.
    mlfs_data* data = nullptr;
    EXPECT_EQ(mlfs_data_read(shape.s, "no-such-L2", "no-such-R", "no-such-C", 1, &data, &e), MLFS_ERROR_INPUT);
    EXPECT_EQ(take(e), "\nCannot open input file no-such-L2!\n");
}

TEST(CApi, ProgressStopsAndPassLimits) {
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    mlfs_data* data = read_data(shape, fixture_dir(p));
    const Start st = start_of(shape, fixture_dir(p) / "sim.init");
    mlfs_options o = mlfs_default_options();
    o.threads = 1;
    o.max_passes = 5;
    mlfs_fit* f = nullptr;
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, nullptr), MLFS_OK);
    std::vector<int> seen;
    auto record = [](void* user, int pass, double, double) {
        static_cast<std::vector<int>*>(user)->push_back(pass);
        return 0;
    };
    EXPECT_EQ(mlfs_fit_run(f, record, &seen, nullptr), MLFS_OK);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(mlfs_fit_passes(f), 5);
    mlfs_fit_free(f);
    // A callback that asks to stop after pass 2, in a fit without a limit.
    o.max_passes = 0;
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, nullptr), MLFS_OK);
    auto stop = [](void*, int pass, double, double) { return pass >= 2 ? 1 : 0; };
    mlfs_error* e = nullptr;
    EXPECT_EQ(mlfs_fit_run(f, stop, nullptr, &e), MLFS_ERROR_STOPPED);
    EXPECT_EQ(take(e), "the fit was stopped after pass 2");
    EXPECT_EQ(mlfs_fit_passes(f), 2);
    mlfs_fit_free(f);
    mlfs_data_free(data);
}

// Threads that the system will not start are a fault of memory with the
// programs' message, and no fit is made: in a child process whose address
// space (1 GB) holds the data but not 1024 thread stacks.
TEST(CApi, ThreadsThatCannotStartAreAMemoryFault) {
    if (mlfs::kSanitized) GTEST_SKIP() << "not under a sanitizer";
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    mlfs_data* data = read_data(shape, fixture_dir(p));
    const Start st = start_of(shape, fixture_dir(p) / "sim.init");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit space{1L << 30, 1L << 30};
        if (setrlimit(RLIMIT_AS, &space) != 0) _exit(90);
        mlfs_options o = mlfs_default_options();
        o.threads = 1024;
        mlfs_fit* f = nullptr;
        mlfs_error* e = nullptr;
        const mlfs_status s = mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, &e);
        const bool as_told = f == nullptr && mlfs_error_status(e) == s &&
                             std::strcmp(mlfs_error_message(e), "\nCannot start 1024 threads!\n") == 0;
        _exit(as_told ? s : 80 + s);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), MLFS_ERROR_MEMORY) << "80 + status: another message";
    mlfs_data_free(data);
}

// ---- The general model ----------------------------------------------

// A fresh folder, removed at the end.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string t = (fs::temp_directory_path() / "mlfs_capi_XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
        path = t;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Data drawn from the model of a test profile (120 units, up to 6 records
// of each kind, each outcome missing with probability 0.2), with the
// parameters they were drawn with as the start: as tables, and written as
// the files of a run of mlfs --profile.
struct General {
    explicit General(const std::string& profile)
        : General(kRoot / "tests/profiles" / (profile + ".profile"), 120) {}
    // J units of the shape of a description file.
    General(const fs::path& description, int J)
        : file(description),
          desc(mlfs::read_profile_description(file.string())),
          dm(mlfs::shape_of(desc)),
          shape(file),
          params(mlfs::example_params(dm, 5)),
          tables(mlfs::simulate_general(dm, params, J, 6, 0.2, 17)) {}

    Start start() const { return {params.v2, params.alpha, params.sgRR, params.sgCC}; }

    // The tables, with the widths of the shape.
    mlfs_table units() const {
        const mlfs::GeneralTables& t = tables;
        return {static_cast<int>(t.id2.size()), t.id2.data(), t.y2.data(), t.w.data(), nullptr,
                nullptr, dm.nY2, dm.nW2, 0, 0};
    }
    mlfs_table records(int kind) const {
        const mlfs::GeneralTables::Kind& k = tables.kind[kind];
        const mlfs::RuntimeKind& kd = kind == 0 ? dm.R : dm.C;
        return {k.n, k.id.data(), k.y.data(), nullptr, k.z.data(), k.d.data(), kd.nY, 0, kd.nZ, kd.nD};
    }
    // From the tables (no kind-C table for one kind of record).
    mlfs_status from_tables(mlfs_data** data, mlfs_error** e) const {
        const mlfs_table u = units(), R = records(0), C = records(1);
        return mlfs_data_from_tables(shape.s, &u, &R, dm.C.nY > 0 ? &C : nullptr, data, e);
    }
    mlfs_data* tables_data() const {
        mlfs_data* data = nullptr;
        mlfs_error* e = nullptr;
        if (from_tables(&data, &e) != MLFS_OK) ADD_FAILURE() << take(e);
        return data;
    }

    // The description, the data files and the initial-value file in dir.
    void write(const fs::path& dir) const {
        fs::copy_file(file, dir / "my.profile");
        mlfs::write_general_files(dm, tables, dir.string(), desc.file_L2, desc.file_L1R,
                                  desc.file_L1C);
        mlfs::write_general_init(dm, params, (dir / (desc.name + ".init")).string());
    }
    // mlfs --profile in dir; its console goes to console.txt.
    int run(const fs::path& dir, const std::string& loop = "none", const std::string& env = "") const {
        // The plain passes, as the library's default options run them.
        const std::string command = "cd '" + dir.string() + "' && " + env + " MLFS_ACCEL=" + loop + " '" MLFS_BIN
                                    "' --profile my.profile > console.txt 2>&1";
        return std::system(command.c_str());
    }

    fs::path file;
    mlfs::ProfileDescription desc;
    mlfs::RuntimeDims dm;
    Shape shape;
    mlfs::GeneralParams params;
    mlfs::GeneralTables tables;
};

// The white-space separated words of each line of a text.
std::vector<std::vector<std::string>> words_of(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        out.emplace_back();
        for (std::string w; words >> w;) out.back().push_back(w);
    }
    return out;
}

std::string digits(double x) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.10f", x);
    return buf;
}

class CApiGeneralShape : public ::testing::TestWithParam<const char*> {};

// Sizes by name follow the description.
TEST_P(CApiGeneralShape, SizesByName) {
    const General g(GetParam());
    const Shape& shape = g.shape;
    EXPECT_EQ(shape.size("nY2"), g.desc.nY2);
    EXPECT_EQ(shape.size("nYR"), g.desc.nYR);
    EXPECT_EQ(shape.size("nYC"), g.desc.nYC);
    EXPECT_EQ(shape.size("nsR"), g.desc.nYR * (g.desc.nYR + 1) / 2);
    EXPECT_EQ(shape.size("nsC"), g.desc.nYC * (g.desc.nYC + 1) / 2);
    EXPECT_EQ(shape.size("qR"), g.desc.nYR * (1 + g.desc.nZR));
    EXPECT_EQ(shape.size("qC"), g.desc.nYC * (1 + g.desc.nZC));
    EXPECT_EQ(shape.size("d2"), shape.size("qR") + shape.size("qC") + g.desc.nY2);
    EXPECT_EQ(shape.size("nv2"), shape.size("d2") * (shape.size("d2") + 1) / 2);
    EXPECT_EQ(shape.size("npar"),
              shape.size("nalpha") + shape.size("nv2") + shape.size("nsR") + shape.size("nsC"));
    EXPECT_EQ(shape.size("general"), 1);
    EXPECT_EQ(mlfs_shape_file(shape.s, "L1C") == nullptr, g.desc.nYC == 0);
    // The first model's.
    const Shape sim(kProfiles[0]);
    for (const char* n : {"nY2", "nYR", "nYC", "nsR", "nsC"}) EXPECT_EQ(sim.size(n), 1) << n;
    EXPECT_EQ(sim.size("general"), 0);
    EXPECT_EQ(sim.size("npar"), sim.size("nalpha") + sim.size("nv2") + 2);
}

// The list of size names a front end shows is the list a shape answers to,
// in the order of the header; a name off it answers -1.
TEST(CApiSizes, NamesAreTheOnesAShapeAnswers) {
    const Shape sim(kProfiles[0]);
    std::vector<std::string> names;
    for (int i = 0; mlfs_size_name(i) != nullptr; ++i) {
        names.push_back(mlfs_size_name(i));
        EXPECT_GE(sim.size(mlfs_size_name(i)), 0) << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"nY2", "nYR", "nYC", "nW2", "nZR", "nDR", "nZC",
                                                "nDC", "qR", "qC", "d2", "nalpha", "nv2", "nsR",
                                                "nsC", "npar", "general"}));
    EXPECT_EQ(mlfs_size_name(-1), nullptr);
    for (const char* off : {"p2", "k2", "", "NY2"}) EXPECT_EQ(sim.size(off), -1) << off;
}

// A fit from the tables gives what mlfs --profile writes for the same
// numbers in files: the final values, S2I and the passes to the last
// printed digit, each unit's uhat (l2res.out) and each record's residuals
// (l1Rres.out, l1Cres.out, 0 at a missing outcome); and a fit from those
// files gives the same doubles.
TEST_P(CApiGeneralShape, FitFromTablesIsTheProgramsFit) {
    const General g(GetParam());
    const Shape& shape = g.shape;
    Scratch dir;
    g.write(dir.path);
    ASSERT_EQ(g.run(dir.path), 0) << read_text(dir.path / "console.txt");
    mlfs_data* tables = g.tables_data();
    mlfs_data* files = read_data(shape, dir.path);
    ASSERT_NE(tables, nullptr);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(mlfs_data_count(tables, "J"), 120);
    EXPECT_EQ(mlfs_data_count(tables, "NR"), g.tables.kind[0].n);
    EXPECT_EQ(mlfs_data_count(tables, "NC"), g.tables.kind[1].n);
    const Result a = fit(shape, tables, g.start(), 3);
    const Result b = fit(shape, files, g.start(), 1);
    const std::string& name = g.desc.name;
    const int d2 = shape.size("d2"), npar = shape.size("npar");
    const int nYR = shape.size("nYR"), nYC = shape.size("nYC");
    auto out = [&](const std::string& f) { return read_text(dir.path / f); };
    EXPECT_EQ(printed(a.alpha, shape.size("nalpha"), 1), out(name + ".alp"));
    EXPECT_EQ(printed(a.v2, d2, d2), out(name + ".v2"));
    EXPECT_EQ(printed(a.sgRR, nYR, nYR), out(name + ".sgRR"));
    if (nYC > 0) EXPECT_EQ(printed(a.sgCC, nYC, nYC), out(name + ".sgCC"));
    else EXPECT_FALSE(fs::exists(dir.path / (name + ".sgCC")));
    EXPECT_EQ(printed(a.S2I, npar, npar), out(name + ".S2I"));
    EXPECT_EQ(std::to_string(a.passes) + "\n", out(name + ".itr"));
    EXPECT_GT(a.passes, 3);
    // l2res.out: the ID, the nY2 outcomes, uhat.
    std::map<std::string, std::vector<std::string>> l2res;
    for (const auto& w : words_of(out("l2res.out"))) l2res[w.at(0)] = w;
    ASSERT_EQ(l2res.size(), a.id.size());
    for (size_t u = 0; u < a.id.size(); ++u) {
        EXPECT_EQ(a.id[u], g.tables.id2[u]);
        const std::vector<std::string>& w = l2res.at(std::to_string(a.id[u]));
        ASSERT_EQ(w.size(), static_cast<size_t>(1 + g.dm.nY2 + d2));
        for (int i = 0; i < d2; ++i)
            EXPECT_EQ(digits(a.uhat[u * static_cast<size_t>(d2) + static_cast<size_t>(i)]),
                      w[static_cast<size_t>(1 + g.dm.nY2 + i)])
                << "unit " << a.id[u] << ", uhat " << i + 1;
    }
    // l1Rres.out and l1Cres.out: per record with an observed outcome, the
    // ID, its nY outcomes, its nY residuals.
    for (int t = 0; t < 2; ++t) {
        const int nY = t == 0 ? nYR : nYC;
        const std::vector<double>& res = t == 0 ? a.resR : a.resC;
        const mlfs::GeneralTables::Kind& k = g.tables.kind[t];
        if (nY == 0) {
            EXPECT_FALSE(fs::exists(dir.path / "l1Cres.out"));
            continue;
        }
        std::multiset<std::string> want, got;
        for (const auto& w : words_of(out(t == 0 ? "l1Rres.out" : "l1Cres.out"))) {
            std::string line = w.at(0);
            for (size_t i = w.size() - static_cast<size_t>(nY); i < w.size(); ++i) {
                line += ' ';
                line += w[i];
            }
            want.insert(line);
        }
        int missing = 0;
        for (int r = 0; r < k.n; ++r) {
            std::string line = std::to_string(k.id[static_cast<size_t>(r)]);
            bool any = false;
            for (int i = 0; i < nY; ++i) {
                const size_t at = static_cast<size_t>(r * nY + i);
                // NaN exactly where the outcome is missing.
                EXPECT_EQ(std::isnan(res[at]), std::isnan(k.y[at]));
                any = any || !std::isnan(res[at]);
                missing += std::isnan(res[at]) ? 1 : 0;
                line += ' ';
                line += digits(std::isnan(res[at]) ? 0.0 : res[at]);
            }
            if (any) got.insert(line);
        }
        EXPECT_GT(missing, 0);
        EXPECT_EQ(got, want) << "kind " << t;
    }
    // From the files on one thread: the same doubles.
    for (auto v : {&Result::alpha, &Result::v2, &Result::sgRR, &Result::sgCC, &Result::S2I,
                          &Result::uhat, &Result::Vu})
        EXPECT_TRUE(same_bits(a.*v, b.*v));
    EXPECT_EQ(a.resR.size(), b.resR.size());
    for (size_t i = 0; i < a.resR.size() && i < b.resR.size(); ++i)
        EXPECT_TRUE(std::isnan(a.resR[i]) ? std::isnan(b.resR[i]) : a.resR[i] == b.resR[i]);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.passes, b.passes);
    mlfs_data_free(tables);
    mlfs_data_free(files);
}

// MLFS_LOOP_NEWTON runs the Newton finish of MLFS_ACCEL=newton: the program's
// estimates, passes and Newton iterations, and the same doubles on one and
// seven threads; the run's folder, read back, gives them too.
TEST_P(CApiGeneralShape, TheNewtonFinishIsTheProgramsToo) {
    const General g(GetParam());
    const Shape& shape = g.shape;
    Scratch dir;
    g.write(dir.path);
    ASSERT_EQ(g.run(dir.path, "newton"), 0) << read_text(dir.path / "console.txt");
    mlfs_data* tables = g.tables_data();
    ASSERT_NE(tables, nullptr);
    const Result a = fit(shape, tables, g.start(), 1, MLFS_LOOP_NEWTON);
    const Result b = fit(shape, tables, g.start(), 7, MLFS_LOOP_NEWTON);
    const std::string& name = g.desc.name;
    const int d2 = shape.size("d2");
    auto out = [&](const std::string& f) { return read_text(dir.path / f); };
    EXPECT_EQ(printed(a.alpha, shape.size("nalpha"), 1), out(name + ".alp"));
    EXPECT_EQ(printed(a.v2, d2, d2), out(name + ".v2"));
    EXPECT_EQ(std::to_string(a.passes) + "\n", out(name + ".itr"));
    const std::string console = out("console.txt");
    EXPECT_NE(console.find(", " + std::to_string(a.newton_iterations) + " Newton iterations, "), std::string::npos);
    EXPECT_EQ(a.v2_rank < d2, console.find("\nv2 has rank ") != std::string::npos);
    EXPECT_LE(a.projected_gradient, 1e-7 * std::fmax(1.0, std::fabs(a.loglik)));
    for (auto v : {&Result::alpha, &Result::v2, &Result::sgRR, &Result::sgCC, &Result::S2I, &Result::uhat,
                   &Result::Vu})
        EXPECT_TRUE(same_bits(a.*v, b.*v));
    EXPECT_EQ(a.passes, b.passes);
    // The run's folder read back (mlfs_fit_read): the estimates print as the
    // files, the records' lines are those of l1Rres.out and l1Cres.out, the
    // Newton counts those of the fit in this process.
    mlfs_fit* f = nullptr;
    mlfs_error* e = nullptr;
    ASSERT_EQ(mlfs_fit_read(shape.s, dir.path.c_str(), console.c_str(), &f, &e), MLFS_OK) << take(e);
    const int nYR = shape.size("nYR"), nYC = shape.size("nYC");
    std::vector<double> alpha(a.alpha.size()), v2(a.v2.size()), sgRR(a.sgRR.size()), sgCC(a.sgCC.size());
    ASSERT_EQ(mlfs_fit_estimates(f, alpha.data(), v2.data(), sgRR.data(), sgCC.data(), &e), MLFS_OK);
    EXPECT_EQ(printed(alpha, shape.size("nalpha"), 1), out(name + ".alp"));
    EXPECT_EQ(printed(v2, d2, d2), out(name + ".v2"));
    EXPECT_EQ(printed(sgRR, nYR, nYR), out(name + ".sgRR"));
    // Each kind's lines: the ID, the outcomes, the residuals.
    for (const char* kind : {"R", "C"}) {
        const bool R = kind[0] == 'R';
        const int nY = R ? nYR : nYC;
        if (nY == 0) continue;
        const int n = mlfs_fit_count(f, R ? "n1Rval" : "n1Cval");
        std::vector<int> id(static_cast<size_t>(n));
        std::vector<double> y(static_cast<size_t>(n * nY)), res(y.size());
        ASSERT_EQ(mlfs_fit_records(f, kind, id.data(), y.data(), res.data(), &e), MLFS_OK);
        std::string lines;
        for (int r = 0; r < n; ++r) {
            std::vector<double> row(y.begin() + r * nY, y.begin() + (r + 1) * nY);
            row.insert(row.end(), res.begin() + r * nY, res.begin() + (r + 1) * nY);
            lines += std::to_string(id[static_cast<size_t>(r)]) + " " + printed(row, 1, 2 * nY);
        }
        EXPECT_EQ(lines, out(R ? "l1Rres.out" : "l1Cres.out")) << kind;
    }
    EXPECT_EQ(mlfs_fit_count(f, "J"), 120);
    EXPECT_EQ(mlfs_fit_passes(f), a.passes);
    EXPECT_EQ(mlfs_fit_newton_iterations(f), a.newton_iterations);
    EXPECT_EQ(mlfs_fit_v2_rank(f), a.v2_rank);
    EXPECT_GE(mlfs_fit_cycles(f, nullptr), 0);
    mlfs_fit_free(f);
    mlfs_data_free(tables);
}

// The option reml runs the REML fit of MLFS_REML=1: the program's estimates
// and passes, the same doubles on one and seven threads, the REML
// log-likelihood where the log-likelihood stands (the report's REML line is
// -2 times it), and the flag, which the run's folder read back gives too.
TEST_P(CApiGeneralShape, TheRemlFitIsTheProgramsToo) {
    const General g(GetParam());
    const Shape& shape = g.shape;
    Scratch dir;
    g.write(dir.path);
    ASSERT_EQ(g.run(dir.path, "newton", "MLFS_REML=1"), 0) << read_text(dir.path / "console.txt");
    mlfs_data* tables = g.tables_data();
    ASSERT_NE(tables, nullptr);
    const Result a = fit(shape, tables, g.start(), 1, MLFS_LOOP_NEWTON, 1);
    const Result b = fit(shape, tables, g.start(), 7, MLFS_LOOP_NEWTON, 1);
    const Result ml = fit(shape, tables, g.start(), 1, MLFS_LOOP_NEWTON);
    const std::string& name = g.desc.name;
    const int d2 = shape.size("d2");
    auto out = [&](const std::string& f) { return read_text(dir.path / f); };
    EXPECT_EQ(printed(a.alpha, shape.size("nalpha"), 1), out(name + ".alp"));
    EXPECT_EQ(printed(a.v2, d2, d2), out(name + ".v2"));
    EXPECT_EQ(std::to_string(a.passes) + "\n", out(name + ".itr"));
    for (auto v : {&Result::alpha, &Result::v2, &Result::sgRR, &Result::sgCC, &Result::S2I, &Result::uhat,
                   &Result::Vu})
        EXPECT_TRUE(same_bits(a.*v, b.*v));
    EXPECT_EQ(std::memcmp(&a.loglik, &b.loglik, sizeof(double)), 0);
    EXPECT_EQ(a.reml, 1);
    EXPECT_EQ(ml.reml, 0);
    // REML's variances are larger than ML's, its criterion another number.
    EXPECT_GT(a.sgRR[0], ml.sgRR[0]);
    EXPECT_NE(a.loglik, ml.loglik);
    const std::string report = out(name + ".out");
    char line[64];
    std::snprintf(line, sizeof line, "\nREML criterion at convergence: %.6f (", -2.0 * a.loglik);
    EXPECT_NE(report.find(line), std::string::npos) << line;
    EXPECT_NE(out("console.txt").find(line), std::string::npos);
    mlfs_fit* f = nullptr;
    mlfs_error* e = nullptr;
    ASSERT_EQ(mlfs_fit_read(shape.s, dir.path.c_str(), nullptr, &f, &e), MLFS_OK) << take(e);
    EXPECT_EQ(mlfs_fit_reml(f), 1);
    mlfs_fit_free(f);
    mlfs_data_free(tables);
}

// sgRR and sgCC go in and come out as matrices, row by row: the start values
// come back as they went in, and a fit started from a fit's estimates
// starts at its maximum.
TEST_P(CApiGeneralShape, TheLevel1CovariancesRoundTrip) {
    const General g(GetParam());
    const Shape& shape = g.shape;
    mlfs_data* data = g.tables_data();
    ASSERT_NE(data, nullptr);
    const Start st = g.start();
    ASSERT_EQ(st.sgRR.size(), static_cast<size_t>(g.dm.R.nY * g.dm.R.nY));
    ASSERT_GT(st.sgRR.size(), 1u);
    ASSERT_NE(st.sgRR[1], 0.0);  // a correlation that a wrong layout would move
    mlfs_options o = mlfs_default_options();
    o.threads = 2;
    mlfs_fit* f = nullptr;
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, nullptr), MLFS_OK);
    Result back;
    back.alpha.resize(st.alpha.size());
    back.v2.resize(st.v2.size());
    back.sgRR.resize(st.sgRR.size());
    back.sgCC.resize(st.sgCC.size());
    ASSERT_EQ(mlfs_fit_estimates(f, back.alpha.data(), back.v2.data(), back.sgRR.data(),
                                 back.sgCC.data(), nullptr),
              MLFS_OK);
    EXPECT_TRUE(same_bits(back.alpha, st.alpha));
    EXPECT_TRUE(same_bits(back.v2, st.v2));
    EXPECT_TRUE(same_bits(back.sgRR, st.sgRR));
    EXPECT_TRUE(same_bits(back.sgCC, st.sgCC));
    mlfs_fit_free(f);
    // The estimates at the end, and a fit from them.
    const Result end = fit(shape, data, st, 2);
    ASSERT_GT(end.passes, 3);
    const Start again{end.v2, end.alpha, end.sgRR, end.sgCC};
    ASSERT_EQ(mlfs_fit_new(data, again.v2.data(), again.alpha.data(), again.sgRR.data(), again.cc(), &o, &f, nullptr),
              MLFS_OK);
    int more = 1;
    ASSERT_EQ(mlfs_fit_step(f, &more, nullptr), MLFS_OK);
    // The log-likelihood at the estimates: no lower than at the last pass's
    // start, and above it by less than the tolerance allowed that pass.
    EXPECT_GE(mlfs_fit_loglik(f), end.loglik);
    EXPECT_LT(mlfs_fit_loglik(f) - end.loglik, 1e-5);
    Result next;
    next.sgRR.resize(st.sgRR.size());
    ASSERT_EQ(mlfs_fit_estimates(f, nullptr, nullptr, next.sgRR.data(), nullptr, nullptr), MLFS_OK);
    for (size_t i = 0; i < next.sgRR.size(); ++i) EXPECT_NEAR(next.sgRR[i], end.sgRR[i], 1e-4);
    mlfs_fit_free(f);
    // The same start with the off-diagonal of sgRR dropped is another point,
    // of a lower log-likelihood.
    Start off = again;
    off.sgRR[1] = off.sgRR[static_cast<size_t>(g.dm.R.nY)] = 0.0;
    ASSERT_EQ(mlfs_fit_new(data, off.v2.data(), off.alpha.data(), off.sgRR.data(), off.cc(), &o, &f, nullptr), MLFS_OK);
    ASSERT_EQ(mlfs_fit_step(f, &more, nullptr), MLFS_OK);
    EXPECT_LT(mlfs_fit_loglik(f), end.loglik - 1e-3);
    mlfs_fit_free(f);
    mlfs_data_free(data);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CApiGeneralShape,
                         ::testing::Values("test_gen_two_level2", "test_gen_bivariate",
                                           "test_gen_zero_mean"));

// An outcome missing in every unit or record: the programs' message from
// the tables (which stand for the files) and from the files.
TEST(CApiGeneral, AnOutcomeNeverObservedIsAnInputFault) {
    struct Case {
        const char* profile;
        int kind;     // -1 the level-2 outcomes, 0 kind R
        int outcome;  // from 0
        std::string from_tables, from_files;
    };
    const std::string tail = " the model cannot be estimated without it!\n";
    const Case cases[] = {
        {"test_gen_two_level2", -1, 1,
         "\nOutcome 2 of the level-2 outcomes in the level-2 units is missing in every unit:" + tail,
         "\nOutcome 2 of the level-2 outcomes in test_gen_two_level2L2.dat is missing in every unit:" + tail},
        {"test_gen_bivariate", 0, 0,
         "\nOutcome 1 of the kind-R outcomes in the kind-R records is missing in every record:" + tail,
         "\nOutcome 1 of the kind-R outcomes in test_gen_bivariateL1R.dat is missing in every record:" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        General g(c.profile);
        std::vector<double>& y = c.kind < 0 ? g.tables.y2 : g.tables.kind[c.kind].y;
        const int nY = c.kind < 0 ? g.dm.nY2 : g.dm.R.nY;
        for (size_t i = static_cast<size_t>(c.outcome); i < y.size(); i += static_cast<size_t>(nY))
            y[i] = std::nan("");
        mlfs_data* data = nullptr;
        mlfs_error* e = nullptr;
        EXPECT_EQ(g.from_tables(&data, &e), MLFS_ERROR_INPUT);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(mlfs_error_status(e), MLFS_ERROR_INPUT);
        EXPECT_EQ(take(e), c.from_tables);
        Scratch dir;
        g.write(dir.path);
        const fs::path cwd = fs::current_path();
        fs::current_path(dir.path);  // the message names the file as given
        const char* C = mlfs_shape_file(g.shape.s, "L1C");
        EXPECT_EQ(mlfs_data_read(g.shape.s, mlfs_shape_file(g.shape.s, "L2"),
                                 mlfs_shape_file(g.shape.s, "L1R"), C, 2, &data, &e),
                  MLFS_ERROR_INPUT);
        fs::current_path(cwd);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(take(e), c.from_files);
    }
}

// The general shapes' other faults: a table of the wrong width, a kind-C
// table for a shape of one kind of record, sgCC missing, and the observed
// information, not formed for these shapes.
TEST(CApiGeneral, FaultsOfTheGeneralShapes) {
    const General two("test_gen_two_level2");  // nY2 2, nYR 2, nYC 1
    const General one("test_gen_bivariate");   // nY2 0, nYR 2, nYC 0
    struct Case {
        const char* what;
        const General& g;
        mlfs_table units, R, C;
        bool with_C;
        std::string message;
    };
    auto width = [](mlfs_table t, int ny) {
        t.ny = ny;
        return t;
    };
    const std::vector<Case> cases = {
        {"one outcome per unit", two, width(two.units(), 1), two.records(0), two.records(1), true,
         "\nThe level-2 units: y has 1 column (ny), but nY2 of the shape is 2!\n"},
        {"one outcome per kind-R record", two, two.units(), width(two.records(0), 1), two.records(1), true,
         "\nThe kind-R records: y has 1 column (ny), but nYR of the shape is 2!\n"},
        {"two outcomes per kind-C record", two, two.units(), two.records(0), width(two.records(1), 2), true,
         "\nThe kind-C records: y has 2 columns (ny), but nYC of the shape is 1!\n"},
        {"an outcome per unit where there is none", one, width(one.units(), 1), one.records(0), {}, false,
         "\nThe level-2 units: y has 1 column (ny), but nY2 of the shape is 0!\n"},
        {"a kind-C table of one kind", one, one.units(), one.records(0), two.records(1), true,
         "\nThe kind-C records has " + std::to_string(two.tables.kind[1].n) +
             " rows, but the shape has one kind of record (nYC is 0): give no kind-C table!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mlfs_data* data = nullptr;
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_data_from_tables(c.g.shape.s, &c.units, &c.R, c.with_C ? &c.C : nullptr, &data, &e),
                  MLFS_ERROR_INPUT);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(take(e), c.message);
    }
    // An empty kind-C table is no table.
    {
        const mlfs_table u = one.units(), R = one.records(0), C{};
        mlfs_data* data = nullptr;
        EXPECT_EQ(mlfs_data_from_tables(one.shape.s, &u, &R, &C, &data, nullptr), MLFS_OK);
        EXPECT_EQ(mlfs_data_count(data, "NC"), 0);
        mlfs_data_free(data);
    }
    mlfs_data* data = two.tables_data();
    ASSERT_NE(data, nullptr);
    const Start st = two.start();
    mlfs_fit* f = nullptr;
    mlfs_error* e = nullptr;
    EXPECT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), nullptr, nullptr, &f, &e),
              MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), "sgCC is NULL");
    // The observed information of the general model: a covariance of npar
    // rows, exactly symmetric.
    mlfs_options o = mlfs_default_options();
    o.se = MLFS_SE_OBSERVED;
    o.loop = MLFS_LOOP_SQUAREM;
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, &e),
              MLFS_OK)
        << take(e);
    const int npar = mlfs_shape_size(two.shape.s, "npar"), nalpha = mlfs_shape_size(two.shape.s, "nalpha");
    std::vector<double> F(static_cast<size_t>(nalpha) * nalpha);
    EXPECT_EQ(mlfs_fit_fixed_covariance(f, F.data(), &e), MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), "the covariance of the fixed effects is formed after mlfs_fit_run");
    ASSERT_EQ(mlfs_fit_run(f, nullptr, nullptr, &e), MLFS_OK) << take(e);
    std::vector<double> V(static_cast<size_t>(npar) * npar), W(V.size());
    ASSERT_EQ(mlfs_fit_covariances(f, V.data(), W.data(), &e), MLFS_OK) << take(e);
    for (int i = 0; i < npar; ++i) {
        EXPECT_GT(V[static_cast<size_t>(i) * npar + i], 0.0);
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(V[static_cast<size_t>(i) * npar + j], V[static_cast<size_t>(j) * npar + i]);
    }
    // The fixed effects' covariance at the estimated covariances is the
    // inverse of alpha's block of the information: no larger than alpha's
    // block of the whole inverse (a Schur complement), at each diagonal.
    ASSERT_EQ(mlfs_fit_fixed_covariance(f, F.data(), &e), MLFS_OK) << take(e);
    for (int i = 0; i < nalpha; ++i) {
        EXPECT_GT(F[static_cast<size_t>(i) * nalpha + i], 0.0);
        EXPECT_LE(F[static_cast<size_t>(i) * nalpha + i], V[static_cast<size_t>(i) * npar + i]);
    }
    // A fit with se OPG forms no information at its end: its fixed
    // effects' covariance is formed when asked for, and is the bytes that
    // the observed fit took from its covariances' sums.
    mlfs_options opg = o;
    opg.se = MLFS_SE_OPG;
    mlfs_fit* g = nullptr;
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &opg, &g,
                           &e),
              MLFS_OK)
        << take(e);
    ASSERT_EQ(mlfs_fit_run(g, nullptr, nullptr, &e), MLFS_OK) << take(e);
    std::vector<double> G(F.size());
    ASSERT_EQ(mlfs_fit_fixed_covariance(g, G.data(), &e), MLFS_OK) << take(e);
    EXPECT_EQ(std::memcmp(F.data(), G.data(), F.size() * sizeof(double)), 0);
    mlfs_fit_free(g);
    mlfs_fit_free(f);
    mlfs_data_free(data);
}

// ---- Start-up faults, in the user's terms ---------------------------

// A random intercept and three random slopes (v2 4 x 4) of one outcome per
// record of one kind: npar 5 + 10 + 1 = 16.
const char* const kFourByFour =
    "name = four\nnW2 = 0\nnZR = 3\nnDR = 1\nnZC = 0\nnDC = 0\nnY2 = 0\nnYR = 1\nnYC = 0\n"
    "xbetaR_layout = full\n";

// Gives the data names for the ID and the z-covariates of kind R.
void name_columns(mlfs_data* data, const char* id, const std::vector<const char*>& zR) {
    for (const char* table : {"units", "R"})
        EXPECT_EQ(mlfs_data_set_names(data, table, "id", &id, 1, nullptr), MLFS_OK);
    EXPECT_EQ(mlfs_data_set_names(data, "R", "z", zR.data(), static_cast<int>(zR.size()), nullptr),
              MLFS_OK);
}

// Models the data cannot identify are refused by mlfs_fit_new, before the
// first pass, in the names the caller gave (else generic ones), where the
// first pass ended in the dump of S2 ("Row i = 8 causes singularity ...").
TEST(CApiStart, UnidentifiedModelsAreNamedBeforeThePasses) {
    Scratch dir;
    { std::ofstream(dir.path / "four.profile") << kFourByFour; }
    const fs::path sim = kRoot / "profiles/sim.profile", four = dir.path / "four.profile";
    // z of kind t (0 R, 1 C) a property of the unit: the same in all its records.
    auto unit_constant = [](int t) {
        return [t](mlfs::GeneralTables& g) {
            mlfs::GeneralTables::Kind& k = g.kind[t];
            for (int i = 0; i < k.n; ++i) k.z[static_cast<size_t>(i)] = 0.01 * k.id[static_cast<size_t>(i)];
        };
    };
    const std::string drop = "; its random slope cannot be told apart from the intercept. Drop it "
                             "from the random part (it may stay a fixed term).\n";
    const std::string more = "parameters, and its scoring passes need data in at least as many "
                             "units (their information matrix sums one outer product of scores "
                             "per unit); ";
    const std::string give = " data. Give more units, or fewer random coefficients.\n";
    struct Case {
        const char* what;
        fs::path description;
        int J;
        std::function<void(mlfs::GeneralTables&)> change;
        std::vector<const char*> zR;  // names of kind R's z; none: no names at all
        std::string message;
    };
    const std::vector<Case> cases = {
        {"slope of a unit-constant variable", sim, 120, unit_constant(0), {"vrtop"},
         "\nvrtop is constant within every school" + drop},
        {"slope of a unit-constant variable, no names", sim, 120, unit_constant(1), {},
         "\nz-covariate 1 of kind C is constant within every level-2 unit" + drop},
        {"one unit", sim, 1, nullptr, {"vrtop"},
         "\nToo few units of school: this model has 29 " + more + "1 unit has" + give},
        {"three units", sim, 3, nullptr, {},
         "\nToo few level-2 units: this model has 29 " + more + "3 units have" + give},
        {"a 4 x 4 random part on 10 units", four, 10, nullptr, {"x1", "x2", "x3"},
         // Two of the ten have no observed outcome.
         "\nToo few units of school: this model has 16 " + more + "8 units have" + give},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        General g(c.description, c.J);
        if (c.change) c.change(g.tables);
        mlfs_data* data = g.tables_data();
        ASSERT_NE(data, nullptr);
        if (!c.zR.empty()) name_columns(data, "school", c.zR);
        const Start st = g.start();
        mlfs_fit* f = nullptr;
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), nullptr, &f, &e),
                  MLFS_ERROR_INPUT);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(take(e), c.message);
        mlfs_data_free(data);
    }
}

// Data that pass those checks but still leave a matrix of the first pass
// singular: mlfs_fit_run says what it means, where the programs print the
// matrix ("Matrix, S2 in estimate_S2I(), Not Positive Definite!!!").
TEST(CApiStart, FirstPassMatricesInTheModelsTerms) {
    const std::string fixed = " are collinear in the records with an observed outcome, or one of "
                              "them is 0 in all of them. Drop a term that is a combination of the "
                              "others.\n";
    struct Case {
        const char* what;
        std::function<void(mlfs::GeneralTables&)> change;
        std::function<void(Start&)> start;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the slope's variable of kind R is its fixed term too",
         [](mlfs::GeneralTables& g) { g.kind[0].d = g.kind[0].z; }, nullptr,
         "\nThe information matrix of the first pass (the sum, over the units of school, of the "
         "outer products of their scores) is not positive definite: these data cannot tell some "
         "parameters apart, as when a random slope's variable hardly varies within units, columns "
         "of the model are nearly collinear, or the units are few for the random part. Simplify "
         "the random part (drop a random slope), or give more units.\n"},
        {"a level-2 covariate that is constant",
         [](mlfs::GeneralTables& g) { std::fill(g.w.begin(), g.w.end(), 1.0); }, nullptr,
         "\nThe terms of the means of the units' coefficients (1 and the level-2 covariates w: "
         "urban) are collinear over the units of school, or a covariate is 0 in all of them. Drop "
         "a level-2 covariate that is constant or a combination of the others.\n"},
        {"a fixed term of kind C that is 0 in every record",
         [](mlfs::GeneralTables& g) { std::fill(g.kind[1].d.begin(), g.kind[1].d.end(), 0.0); }, nullptr,
         "\nThe fixed terms of kind C (its d-covariates: girl)" + fixed},
        {"start values of sgRR that are no covariance", nullptr, [](Start& s) { s.sgRR[0] = -1.0; },
         "\nThe start values of sgRR are not a positive definite covariance matrix. Give start "
         "values that are (the defaults of the front ends are).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        General g(kRoot / "profiles/sim.profile", 40);
        if (c.change) c.change(g.tables);
        mlfs_data* data = g.tables_data();
        ASSERT_NE(data, nullptr);
        name_columns(data, "school", {"vrtop"});
        const char* urban = "urban";
        const char* girl = "girl";
        EXPECT_EQ(mlfs_data_set_names(data, "units", "w", &urban, 1, nullptr), MLFS_OK);
        EXPECT_EQ(mlfs_data_set_names(data, "C", "d", &girl, 1, nullptr), MLFS_OK);
        Start st = g.start();
        if (c.start) c.start(st);
        mlfs_fit* f = nullptr;
        mlfs_error* e = nullptr;
        // Scoring passes, SQUAREM cycles and the Newton finish.
        for (mlfs_loop loop : {MLFS_LOOP_SCORING, MLFS_LOOP_SQUAREM, MLFS_LOOP_NEWTON}) {
            SCOPED_TRACE(loop);
            mlfs_options o = mlfs_default_options();
            o.loop = loop;
            ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, &e),
                      MLFS_OK)
                << take(e);
            EXPECT_EQ(mlfs_fit_run(f, nullptr, nullptr, &e), MLFS_ERROR_NUMERIC);
            EXPECT_EQ(mlfs_fit_passes(f), 1);
            EXPECT_EQ(take(e), c.message);
            mlfs_fit_free(f);
        }
        // One pass at a time says the same.
        ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), nullptr, &f, &e),
                  MLFS_OK);
        EXPECT_EQ(mlfs_fit_step(f, nullptr, &e), MLFS_ERROR_NUMERIC);
        EXPECT_EQ(take(e), c.message);
        mlfs_fit_free(f);
        mlfs_data_free(data);
    }
}

// The programs keep their console for the same data: the checks and the
// messages above are the library's.
TEST(CApiStart, TheProgramStillPrintsItsMatrix) {
    General g(kRoot / "profiles/sim.profile", 3);
    Scratch dir;
    g.write(dir.path);
    EXPECT_NE(g.run(dir.path), 0);
    const std::string console = read_text(dir.path / "console.txt");
    const std::string tail = "\nMatrix, S2 in estimate_S2I(), Not Positive Definite!!!\n";
    ASSERT_GE(console.size(), tail.size());
    EXPECT_EQ(console.substr(console.size() - tail.size()), tail) << console;
}

// Names that do not fit the shape are refused, naming what was wrong.
TEST(CApiStart, NamesThatDoNotFitTheShape) {
    const General g(kRoot / "profiles/sim.profile", 40);
    mlfs_data* data = g.tables_data();
    ASSERT_NE(data, nullptr);
    const char* two[] = {"a", "b"};
    const char* none[] = {nullptr};
    struct Case {
        const char* table;
        const char* array;
        const char* const* names;
        int n;
        const char* message;
    };
    const Case cases[] = {
        {"L2", "id", two, 1, "the table must be \"units\", \"R\" or \"C\""},
        {"R", "w", two, 1, "the array of records must be \"id\", \"y\", \"z\" or \"d\""},
        {"units", "z", two, 1, "the array of the units must be \"id\", \"y\" or \"w\""},
        {"R", "z", two, 2, "2 names for z of the R table, which has 1 column"},
        {"C", "id", two, 2, "2 names for id of the C table, which has 1 column"},
        {"C", "d", none, 1, "name 1 is NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.array);
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_data_set_names(data, c.table, c.array, c.names, c.n, &e), MLFS_ERROR_ARGUMENT);
        EXPECT_EQ(take(e), c.message);
    }
    mlfs_data_free(data);
    // A shape of one kind of record has no kind-C table to name.
    const General one("test_gen_bivariate");
    data = one.tables_data();
    mlfs_error* e = nullptr;
    EXPECT_EQ(mlfs_data_set_names(data, "C", "id", two, 1, &e), MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), "the table must be \"units\" or \"R\" (the shape has one kind of record)");
    mlfs_data_free(data);
}

// ---- Checks at the C boundary ----------------------------------------

// Options a C caller may store that the fit cannot take: a size that is not
// that of the library's options (too small, unset, or of a later header), an
// enum field out of its range (read as the int it holds, never loaded as the
// enum) and a tolerance that is not a finite number, 0 or more (+Inf ran no
// pass and left a zero S2).
TEST(CApiBoundary, OptionsOutOfRange) {
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    mlfs_data* data = read_data(shape, fixture_dir(p));
    const Start st = start_of(shape, fixture_dir(p) / "sim.init");
    auto se_of = [](int value) {
        return [value](mlfs_options& o) { std::memcpy(&o.se, &value, sizeof value); };
    };
    auto loop_of = [](int value) {
        return [value](mlfs_options& o) { std::memcpy(&o.loop, &value, sizeof value); };
    };
    auto size_of = [](size_t size) { return [size](mlfs_options& o) { o.size = size; }; };
    auto unknown_size = [](size_t size) {
        return "the options have size " + std::to_string(size) +
               ", which this library does not know (its options have size " +
               std::to_string(sizeof(mlfs_options)) +
               "): start them from mlfs_default_options() of the library's mlfs/mlfs.h";
    };
    const std::string loop = "the option loop must be MLFS_LOOP_SCORING (0), MLFS_LOOP_SQUAREM (1) or "
                             "MLFS_LOOP_NEWTON (2), not ";
    auto tolerance = [](double t) { return [t](mlfs_options& o) { o.tolerance = t; }; };
    const std::string tol = "the option tolerance must be a finite number, 0 or more (1e-6 by default), not ";
    struct Case {
        const char* what;
        std::function<void(mlfs_options&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"size 0 (options not from mlfs_default_options)", size_of(0), unknown_size(0)},
        {"size of the first field only", size_of(sizeof(size_t)), unknown_size(sizeof(size_t))},
        {"size one field short of the earlier header's", size_of(offsetof(mlfs_options, reml) - sizeof(double)),
         unknown_size(offsetof(mlfs_options, reml) - sizeof(double))},
        {"size of a later header", size_of(sizeof(mlfs_options) + 8), unknown_size(sizeof(mlfs_options) + 8)},
        {"loop 3", loop_of(3), loop + "3"},
        {"loop -1", loop_of(-1), loop + "-1"},
        {"se 7", se_of(7), "the option se must be MLFS_SE_OPG (0) or MLFS_SE_OBSERVED (1), not 7"},
        {"se -1", se_of(-1), "the option se must be MLFS_SE_OPG (0) or MLFS_SE_OBSERVED (1), not -1"},
        {"tolerance +Inf", tolerance(INFINITY), tol + "inf"},
        {"tolerance NaN", tolerance(std::nan("")), tol + "nan"},
        {"tolerance -1", tolerance(-1.0), tol + "-1"},
        {"threads -2", [](mlfs_options& o) { o.threads = -2; },
         "an option is out of range: threads must be 0 to 1024, max_passes not negative"},
        {"reml 2", [](mlfs_options& o) { o.reml = 2; }, "the option reml must be 0 (ML) or 1 (REML), not 2"},
        {"reml with the SQUAREM loop", [](mlfs_options& o) { o.reml = 1, o.loop = MLFS_LOOP_SQUAREM; },
         "the option reml 1 needs the loop MLFS_LOOP_NEWTON (2): REML is maximised by the Newton finish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mlfs_options o = mlfs_default_options();
        c.change(o);
        mlfs_fit* f = nullptr;
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, &e),
                  MLFS_ERROR_ARGUMENT);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(take(e), c.message);
    }
    mlfs_data_free(data);
}

// Each loop gives the fit it gave when the option was the int accelerate
// (0, 1, 2) and the library chose its loop itself: the passes, the Newton
// iterations and the bits of the log-likelihood, recorded from the library
// at commit 60f14dc, for the first model (the sim fixture) and the general
// one (test_gen_bivariate's drawn data). The Newton rows are those of the
// stop on the Newton decrement, which takes one more iteration than the stop
// on the gradient did (26 passes and 1 iteration, 20 and 1).
TEST(CApiOptions, EachLoopGivesTheFitItGaveBefore) {
    struct Case {
        mlfs_loop loop;
        int passes, newton_iterations;
        double loglik;
    };
    const Case sim[] = {{MLFS_LOOP_SCORING, 47, 0, -0x1.4f2ccf46cd16dp+10},
                        {MLFS_LOOP_SQUAREM, 24, 0, -0x1.4f2ccf3d3c161p+10},
                        {MLFS_LOOP_NEWTON, 27, 2, -0x1.4f2ccf3c276c5p+10}};
    const Case general[] = {{MLFS_LOOP_SCORING, 41, 0, -0x1.8715f6b71cce5p+9},
                            {MLFS_LOOP_SQUAREM, 24, 0, -0x1.8715f696cb4b3p+9},
                            {MLFS_LOOP_NEWTON, 21, 2, -0x1.8715f696bfea8p+9}};
    const Profile& p = kProfiles[0];
    const Shape shape(p);
    mlfs_data* sim_data = read_data(shape, fixture_dir(p));
    const General g("test_gen_bivariate");
    mlfs_data* general_data = g.tables_data();
    ASSERT_NE(sim_data, nullptr);
    ASSERT_NE(general_data, nullptr);
    struct Set {
        const char* what;
        const Shape& shape;
        mlfs_data* data;
        Start start;
        const Case* cases;
    };
    const Set sets[] = {{"sim", shape, sim_data, start_of(shape, fixture_dir(p) / "sim.init"), sim},
                        {"test_gen_bivariate", g.shape, general_data, g.start(), general}};
    for (const Set& s : sets)
        for (int i = 0; i < 3; ++i) {
            const Case& c = s.cases[i];
            SCOPED_TRACE(std::string(s.what) + ", loop " + std::to_string(c.loop));
            const Result r = fit(s.shape, s.data, s.start, 2, c.loop);
            EXPECT_EQ(r.passes, c.passes);
            EXPECT_EQ(r.newton_iterations, c.newton_iterations);
            EXPECT_TRUE(same_bits({r.loglik}, {c.loglik})) << std::hexfloat << r.loglik;
        }
    mlfs_data_free(sim_data);
    mlfs_data_free(general_data);
}

// Options of the header before reml (their size ends before it) fit by ML
// whatever the caller's memory holds beyond them; a REML fit refuses the
// ML scoring pass of mlfs_fit_step.
TEST(CApiOptions, TheEarlierHeadersOptionsFitByMl) {
    const General g("test_gen_bivariate");
    mlfs_data* data = g.tables_data();
    ASSERT_NE(data, nullptr);
    const Start st = g.start();
    mlfs_options o = mlfs_default_options();
    o.size = offsetof(mlfs_options, reml);
    o.loop = MLFS_LOOP_SQUAREM;
    o.reml = 7;
    mlfs_fit* f = nullptr;
    mlfs_error* e = nullptr;
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, &e), MLFS_OK)
        << take(e);
    EXPECT_EQ(mlfs_fit_reml(f), 0);
    EXPECT_EQ(mlfs_fit_step(f, nullptr, &e), MLFS_OK);
    mlfs_fit_free(f);
    o = mlfs_default_options();
    o.loop = MLFS_LOOP_NEWTON;
    o.reml = 1;
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), &o, &f, &e), MLFS_OK)
        << take(e);
    EXPECT_EQ(mlfs_fit_reml(f), 1);
    EXPECT_EQ(mlfs_fit_step(f, nullptr, &e), MLFS_ERROR_ARGUMENT);
    EXPECT_EQ(take(e), "mlfs_fit_step runs a pass of ML scoring; a REML fit (the option reml 1) runs with "
                       "mlfs_fit_run");
    mlfs_fit_free(f);
    mlfs_data_free(data);
}

// Tables of the first model that the data of the general model already
// refused: a negative count of rows (taken as empty), and an outcome
// missing in every unit or record (which ended in the S2 dump).
TEST(CApiBoundary, TablesOfTheFirstModel) {
    const std::string tail = ": the model cannot be estimated without it!\n";
    struct Case {
        const char* what;
        int table;  // 0 units, 1 kind R, 2 kind C
        bool negative;  // n -7, else every outcome missing
        mlfs_status status;
        std::string message;
    };
    const Case cases[] = {
        {"units n -7", 0, true, MLFS_ERROR_ARGUMENT,
         "the table of level-2 units has n = -7: its count of rows must be 0 or more"},
        {"kind-R n -7", 1, true, MLFS_ERROR_ARGUMENT,
         "the table of kind-R records has n = -7: its count of rows must be 0 or more"},
        {"kind-C n -7", 2, true, MLFS_ERROR_ARGUMENT,
         "the table of kind-C records has n = -7: its count of rows must be 0 or more"},
        {"level-2 outcome missing everywhere", 0, false, MLFS_ERROR_INPUT,
         "\nOutcome 1 of the level-2 outcomes in the level-2 units is missing in every unit" + tail},
        {"kind-R outcome missing everywhere", 1, false, MLFS_ERROR_INPUT,
         "\nOutcome 1 of the kind-R outcomes in the kind-R records is missing in every record" + tail},
        {"kind-C outcome missing everywhere", 2, false, MLFS_ERROR_INPUT,
         "\nOutcome 1 of the kind-C outcomes in the kind-C records is missing in every record" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        General g(kRoot / "profiles/sim.profile", 40);
        std::vector<double>& y = c.table == 0 ? g.tables.y2 : g.tables.kind[c.table - 1].y;
        if (!c.negative)
            for (double& v : y) v = std::nan("");
        mlfs_table t[3] = {g.units(), g.records(0), g.records(1)};
        if (c.negative) t[c.table].n = -7;
        mlfs_data* data = nullptr;
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_data_from_tables(g.shape.s, &t[0], &t[1], &t[2], &data, &e), c.status);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(take(e), c.message);
    }
}

// ---- mlfs_boundary_check

// The quantile of the Wald intervals: the standard normal's distribution
// function is 0.975 there, to the last bits of a double.
TEST(CApiBoundary, Z975IsTheNormalQuantile) {
    EXPECT_NEAR(0.5 * std::erfc(-mlfs_z975() / std::sqrt(2.0)), 0.975, 1e-15);
}

std::vector<double> numbers_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<double> x;
    for (double v; in >> v;) x.push_back(v);
    return x;
}

// The check of the stored runs' v2 and S2I gives the figures and the flag
// of the summary that mlfs_summary wrote for them (checked by hand once):
// the sim run inside, the w run near the boundary.
TEST(CApiBoundary, StoredRunsGiveTheSummaryProgramsFigures) {
    struct Case {
        const char* description;
        const char* run;  // tests/summary/fixtures/<run>
        const char* name;
        const char* flag;
    };
    for (const Case& c : {Case{"profiles/sim.profile", "sim", "sim", nullptr},
                          Case{"profiles/L1Cw8Rw1R2A.profile", "w", "L1Cw8Rw1R2A", "near the boundary"}}) {
        SCOPED_TRACE(c.run);
        Shape shape(kRoot / c.description);
        const int d2 = shape.size("d2"), npar = shape.size("npar"), nalpha = shape.size("nalpha");
        const fs::path dir = kRoot / "tests/summary/fixtures" / c.run;
        const std::vector<double> v2 = numbers_of(dir / (std::string(c.name) + ".v2"));
        const std::vector<double> S2I = numbers_of(dir / (std::string(c.name) + ".S2I"));
        ASSERT_EQ(v2.size(), static_cast<size_t>(d2 * d2));
        ASSERT_EQ(S2I.size(), static_cast<size_t>(npar * npar));
        mlfs_boundary b = mlfs_boundary_init();
        std::vector<int> bad(static_cast<size_t>(npar), -1);
        mlfs_error* e = nullptr;
        ASSERT_EQ(mlfs_boundary_check(d2, v2.data(), npar, nalpha, S2I.data(), &b, bad.data(), &e), MLFS_OK);
        const std::string expected = read_text(dir / "expected_summary.txt");
        char line[256];
        std::snprintf(line, sizeof line, "  eigenvalues of v2: smallest %.6g, largest %.6g, ratio %.6g\n",
                      b.min_eigen, b.max_eigen, b.eigen_ratio);
        EXPECT_NE(expected.find(line), std::string::npos) << line;
        std::snprintf(line, sizeof line, "  se of the smallest eigenvalue: %.6g, so it is %.2f se from 0\n",
                      b.min_eigen_se, b.min_eigen / b.min_eigen_se);
        EXPECT_NE(expected.find(line), std::string::npos) << line;
        std::snprintf(line, sizeof line, "  largest |correlation|: %.6f (", b.max_abs_cor);
        EXPECT_NE(expected.find(line), std::string::npos) << line;
        EXPECT_LT(b.max_cor_i, b.max_cor_j);
        if (c.flag == nullptr) {
            EXPECT_EQ(b.flag, nullptr);
        } else {
            ASSERT_NE(b.flag, nullptr);
            EXPECT_STREQ(b.flag, c.flag);
            EXPECT_NE(expected.find(std::string("\nBOUNDARY FLAG: ") + c.flag + "\n"), std::string::npos);
        }
        EXPECT_EQ(b.eigen_se_flag, c.flag != nullptr ? 1 : 0);
        EXPECT_EQ(b.ratio_flag + b.correlation_flag, 0);
        EXPECT_EQ(b.nonpositive_variance, -1);
        EXPECT_EQ(b.nonpositive_count, 0);
        EXPECT_EQ(bad[0], -1);  // nothing written past the count
    }
}

// A variance of 0 in v2 and a diagonal of V that is not positive, and the
// arguments refused with their messages.
TEST(CApiBoundary, FlagsAndFaults) {
    const double v2[4] = {1.0, 0.0, 0.0, 0.0};
    double V[25] = {};
    for (int k = 0; k < 5; ++k) V[k * 5 + k] = 1e-10;
    V[1 * 5 + 1] = -1.0;
    mlfs_boundary b = mlfs_boundary_init();
    int bad[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(mlfs_boundary_check(2, v2, 5, 2, V, &b, bad, nullptr), MLFS_OK);
    EXPECT_STREQ(b.flag, "boundary (singular) fit");
    EXPECT_EQ(b.nonpositive_variance, 1);
    EXPECT_EQ(b.max_cor_i, -1);
    EXPECT_EQ(b.nonpositive_count, 1);
    EXPECT_EQ(bad[0], 1);
    ASSERT_EQ(mlfs_boundary_check(2, v2, 5, 2, V, &b, nullptr, nullptr), MLFS_OK);

    struct Fault {
        int d2, npar, nalpha;
        bool null_v2;
        const char* message;
    };
    for (const Fault& f :
         {Fault{0, 5, 2, false, "d2 is 0: the order of v2 runs from 1 to 76"},
          Fault{77, 5, 2, false, "d2 is 77: the order of v2 runs from 1 to 76"},
          Fault{2, 4, 2, false,
                "npar 4 and nalpha 2 do not hold the 3 distinct elements of v2 after alpha: npar "
                "must be at least nalpha + d2 (d2 + 1) / 2"},
          Fault{2, 5, -1, false,
                "npar 5 and nalpha -1 do not hold the 3 distinct elements of v2 after alpha: npar "
                "must be at least nalpha + d2 (d2 + 1) / 2"},
          Fault{2, 5, 2, true, "v2, V or out is NULL"}}) {
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_boundary_check(f.d2, f.null_v2 ? nullptr : v2, f.npar, f.nalpha, V, &b, bad, &e),
                  MLFS_ERROR_ARGUMENT);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(take(e), f.message);
    }
    // A result not started from mlfs_boundary_init() (or from another
    // version's header) is refused by its size, and left as it was.
    for (size_t size : {size_t{0}, sizeof(mlfs_boundary) - sizeof(int), sizeof(mlfs_boundary) + 8}) {
        SCOPED_TRACE(size);
        mlfs_boundary r = mlfs_boundary_init();
        r.size = size;
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_boundary_check(2, v2, 5, 2, V, &r, bad, &e), MLFS_ERROR_ARGUMENT);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(take(e), "the boundary result has size " + std::to_string(size) +
                               ", which this library does not know (its mlfs_boundary has size " +
                               std::to_string(sizeof(mlfs_boundary)) +
                               "): start it from mlfs_boundary_init() of the library's mlfs/mlfs.h");
        EXPECT_EQ(r.flag, nullptr);
        EXPECT_EQ(r.size, size);
    }
    EXPECT_EQ(b.size, sizeof(mlfs_boundary));  // the check keeps the caller's size
}

}  // namespace

namespace {

// The names a fit answers: the shape's generic ones when the data have no
// names, else the caller's (read when the fit is made); NULL out of range.
TEST(CApiLabels, AFitIsNamedInTheCallersNamesAShapeGenerically) {
    const General g("test_gen_two_level2");
    const mlfs_shape* shape = g.shape.s;
    const int npar = g.shape.size("npar"), d2 = g.shape.size("d2");
    const Start st = g.start();
    auto new_fit = [&](mlfs_data* data) {
        mlfs_fit* f = nullptr;
        mlfs_error* e = nullptr;
        if (mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR.data(), st.cc(), nullptr, &f, &e) != MLFS_OK)
            ADD_FAILURE() << take(e);
        return f;
    };
    EXPECT_STREQ(mlfs_shape_label(shape, 0), "R1 fixed d1");
    EXPECT_STREQ(mlfs_shape_label(shape, 19), "Y2_2 ~ w1");
    EXPECT_STREQ(mlfs_shape_label_block(shape, 19), "Y2 mean");
    EXPECT_STREQ(mlfs_shape_v2_row(shape, 5), "C slope z1");

    mlfs_data* plain = g.tables_data();
    mlfs_fit* generic = new_fit(plain);
    ASSERT_NE(generic, nullptr);
    for (int i = 0; i < npar; ++i) {
        EXPECT_STREQ(mlfs_fit_label(generic, i), mlfs_shape_label(shape, i));
        EXPECT_STREQ(mlfs_fit_label_block(generic, i), mlfs_shape_label_block(shape, i));
    }
    for (int i = 0; i < d2; ++i) EXPECT_STREQ(mlfs_fit_v2_row(generic, i), mlfs_shape_v2_row(shape, i));

    mlfs_data* data = g.tables_data();
    auto name = [&](const char* table, const char* array, std::vector<const char*> names) {
        EXPECT_EQ(mlfs_data_set_names(data, table, array, names.data(), static_cast<int>(names.size()), nullptr),
                  MLFS_OK);
    };
    name("units", "y", {"score", "exam"});
    name("units", "w", {"size", "urban"});
    name("R", "y", {"read", "math"});
    name("R", "z", {"ses"});
    name("R", "d", {"girl"});
    name("C", "y", {"att"});
    name("C", "z", {"hw"});
    name("C", "d", {"age"});
    mlfs_fit* named = new_fit(data);
    ASSERT_NE(named, nullptr);
    // The two kinds' fixed terms, the means of each kind's coefficients (R on
    // 1 w1 | 1 | 1 w2 | 1, C on all of X2) and of the level-2 outcomes.
    const std::vector<std::pair<int, const char*>> want = {
        {0, "R[read] fixed girl"}, {2, "C fixed age"}, {4, "R[read] intercept ~ size"},
        {5, "R[read] slope ses ~ 1"}, {7, "R[math] intercept ~ urban"}, {12, "C slope hw ~ 1"},
        {15, "Y2[score] ~ 1"}, {19, "Y2[exam] ~ size"}, {20, "var(R[read] intercept)"},
        {npar - 3, "cov(R[read], R[math] level-1 errors)"}, {npar - 1, "var(C level-1 error)"}};
    for (const auto& [i, label] : want) EXPECT_STREQ(mlfs_fit_label(named, i), label) << i;
    EXPECT_STREQ(mlfs_fit_label_block(named, npar - 1), "sgCC");
    EXPECT_STREQ(mlfs_fit_v2_row(named, 6), "Y2[score]");

    for (int i : {-1, npar}) {
        EXPECT_EQ(mlfs_fit_label(named, i), nullptr);
        EXPECT_EQ(mlfs_fit_label_block(named, i), nullptr);
        EXPECT_EQ(mlfs_shape_label(shape, i), nullptr);
        EXPECT_EQ(mlfs_shape_label_block(shape, i), nullptr);
    }
    for (int i : {-1, d2}) {
        EXPECT_EQ(mlfs_fit_v2_row(named, i), nullptr);
        EXPECT_EQ(mlfs_shape_v2_row(shape, i), nullptr);
    }
    EXPECT_EQ(mlfs_fit_label(nullptr, 0), nullptr);
    EXPECT_EQ(mlfs_fit_v2_row(nullptr, 0), nullptr);
    EXPECT_EQ(mlfs_shape_label(nullptr, 0), nullptr);
    EXPECT_EQ(mlfs_shape_label_block(nullptr, 0), nullptr);
    mlfs_fit_free(named);
    mlfs_fit_free(generic);
    mlfs_data_free(data);
    mlfs_data_free(plain);
}

}  // namespace
