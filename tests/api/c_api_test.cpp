// The C interface of the library against the programs' stored runs: a fit
// from the data files and one from the same data as tables in memory give
// the programs' final values, S2I, unit means and residuals to the last
// printed digit; faults come back as statuses with messages that name the
// table, row and ID; two fits of different shapes on two threads at once
// give what each gives alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mlfs/mlfs.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = MLFS_SOURCE_DIR;

struct Profile {
    const char* fixture;      // tests/program/fixtures/<fixture>
    const char* description;  // from the root
};
const Profile kProfiles[] = {
    {"sim", "profiles/sim.profile"},
    {"L1Cw8Rw1R2A", "profiles/L1Cw8Rw1R2A.profile"},
    {"test_mixed", "tests/profiles/test_mixed.profile"},
    {"test_now2", "tests/profiles/test_now2.profile"},
    {"test_ri", "tests/profiles/test_ri.profile"},
    {"test_design", "tests/profiles/test_design.profile"},
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    explicit Shape(const Profile& p) {
        mlfs_error* e = nullptr;
        if (mlfs_shape_read((kRoot / p.description).c_str(), &s, &e) != MLFS_OK)
            ADD_FAILURE() << take(e);
    }
    ~Shape() { mlfs_shape_free(s); }
    int size(const char* name) const { return mlfs_shape_size(s, name); }
};

// The start values of the fixture's initial-value file.
struct Start {
    std::vector<double> v2, alpha;
    double sgRR = 0, sgCC = 0;
};
Start start_of(const Shape& shape, const fs::path& file) {
    std::ifstream in(file);
    Start s;
    s.v2.resize(static_cast<size_t>(shape.size("d2") * shape.size("d2")));
    s.alpha.resize(static_cast<size_t>(shape.size("nalpha")));
    for (double& x : s.v2) in >> x;
    for (double& x : s.alpha) in >> x;
    in >> s.sgRR >> s.sgCC;
    return s;
}

// What a fit gives, as numbers.
struct Result {
    std::vector<double> alpha, v2, S2I, uhat, Vu, resR, resC;
    std::vector<int> id;
    double sgRR = 0, sgCC = 0, loglik = 0;
    int passes = 0;
};

Result fit(const Shape& shape, mlfs_data* data, const Start& st, int threads) {
    Result r;
    mlfs_options o = mlfs_default_options();
    o.threads = threads;
    mlfs_fit* f = nullptr;
    mlfs_error* e = nullptr;
    if (mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR, st.sgCC, &o, &f, &e) != MLFS_OK) {
        ADD_FAILURE() << take(e);
        return r;
    }
    EXPECT_EQ(mlfs_fit_run(f, nullptr, nullptr, &e), MLFS_OK) << (e ? take(e) : "");
    const int d2 = shape.size("d2"), npar = shape.size("npar");
    const int J = mlfs_data_count(data, "J");
    r.alpha.resize(static_cast<size_t>(shape.size("nalpha")));
    r.v2.resize(static_cast<size_t>(d2 * d2));
    r.S2I.resize(static_cast<size_t>(npar * npar));
    r.uhat.resize(static_cast<size_t>(J * d2));
    r.Vu.resize(static_cast<size_t>(J * d2 * d2));
    r.id.resize(static_cast<size_t>(J));
    r.resR.resize(static_cast<size_t>(mlfs_data_count(data, "NR")));
    r.resC.resize(static_cast<size_t>(mlfs_data_count(data, "NC")));
    mlfs_fit_estimates(f, r.alpha.data(), r.v2.data(), &r.sgRR, &r.sgCC, nullptr);
    mlfs_fit_S2I(f, r.S2I.data(), nullptr);
    EXPECT_EQ(mlfs_fit_units(f, r.id.data(), r.uhat.data(), r.Vu.data(), nullptr), MLFS_OK);
    EXPECT_EQ(mlfs_fit_residuals(f, r.resR.data(), r.resC.data(), nullptr), MLFS_OK);
    r.loglik = mlfs_fit_loglik(f);
    r.passes = mlfs_fit_passes(f);
    mlfs_fit_free(f);
    return r;
}

fs::path fixture_dir(const Profile& p) { return kRoot / "tests/program/fixtures" / p.fixture; }

mlfs_data* read_data(const Shape& shape, const fs::path& dir) {
    mlfs_data* data = nullptr;
    mlfs_error* e = nullptr;
    const mlfs_status st = mlfs_data_read(shape.s, (dir / mlfs_shape_file(shape.s, "L2")).c_str(),
                                          (dir / mlfs_shape_file(shape.s, "L1R")).c_str(),
                                          (dir / mlfs_shape_file(shape.s, "L1C")).c_str(), 1,
                                          &data, &e);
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
    const mlfs_table units{static_cast<int>(L2.id.size()), L2.id.data(), L2.y.data(), L2.x.data(), nullptr, nullptr};
    const mlfs_table tR{static_cast<int>(R.id.size()), R.id.data(), R.y.data(), nullptr, zR.data(), dR.data()};
    const mlfs_table tC{static_cast<int>(C.id.size()), C.id.data(), C.y.data(), nullptr, zC.data(), dC.data()};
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
        EXPECT_EQ(printed({a.sgRR}, 1, 1), read_text(expected / (name + ".sgRR")));
        EXPECT_EQ(printed({a.sgCC}, 1, 1), read_text(expected / (name + ".sgCC")));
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
        {"repeated ID", {3, id, y, w, nullptr, nullptr}, {}, {},
         "\nRow 3 (ID 2) of the level-2 units: the ID is also that of row 2!\n"},
        {"unknown unit", {2, id, y, w, nullptr, nullptr}, {2, rid, ry, nullptr, rz, rd}, {},
         "\nRow 2 (ID 9) of the kind-R records: no level-2 unit has this ID!\n"},
        {"infinite covariate", {2, id, y, bad, nullptr, nullptr}, {}, {},
         "\nRow 2 (ID 2) of the level-2 units: covariate w 1 is inf, not a finite number!\n"},
        {"no units", {0, nullptr, nullptr, nullptr, nullptr, nullptr}, {}, {},
         "\nNo level-2 units in the level-2 units!\n"},
        {"missing array", {2, id, y, nullptr, nullptr, nullptr}, {}, {},
         "\nThe level-2 units has 2 rows but no array of covariates w!\n"},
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
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR, st.sgCC, &o, &f, nullptr), MLFS_OK);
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
    ASSERT_EQ(mlfs_fit_new(data, st.v2.data(), st.alpha.data(), st.sgRR, st.sgCC, &o, &f, nullptr), MLFS_OK);
    auto stop = [](void*, int pass, double, double) { return pass >= 2 ? 1 : 0; };
    mlfs_error* e = nullptr;
    EXPECT_EQ(mlfs_fit_run(f, stop, nullptr, &e), MLFS_ERROR_STOPPED);
    EXPECT_EQ(take(e), "the fit was stopped after pass 2");
    EXPECT_EQ(mlfs_fit_passes(f), 2);
    mlfs_fit_free(f);
    mlfs_data_free(data);
}

}  // namespace
