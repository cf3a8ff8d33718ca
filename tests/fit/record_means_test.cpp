// mlfs_fit_predict: the means of records under a finished fit of a general
// shape (two kinds, two outcomes of kind R, a level-2 outcome, designs of
// their own, the kind-C intercept's of mean 0), against a dense product of
// the estimates and uhat, and against the fit's own residuals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mlfs/mlfs.h"

namespace {

// Fits simulated data of two kinds through the C interface and compares the predicted means with
// values worked out here from the same estimates. The Fixture's constructor runs the whole chain,
// from the text below to a shape, to data, to a finished fit, and keeps alpha and uhat. Each test
// builds a Fixture of its own and asks its fit for means. These are held against dense, which
// rebuilds the design row term by term, and against the fit's residuals. The last test checks the
// status and the text of the faults instead.
const char* kShape =
    "name = predict_two_kinds\n"
    "nW2 = 1\nnZR = 1\nnDR = 1\nnZC = 1\nnDC = 2\nnY2 = 1\nnYR = 2\nnYC = 1\n"
    "xbetaR = 1 w1 | 1 | 1 w1 | w1\n"
    "xbetaC = 0 | 1 w1\n";

// The columns of one table, row after row. A record with several values in a column has them side
// by side, so y[2 * i + 1] is the second outcome of kind-R record i, and kind C's d has two
// neighbours per record.
struct Rows {
    std::vector<int> id;
    std::vector<double> y, w, z, d;
};

// Units with random intercepts and slopes, some outcomes missing.
struct Fixture {
    // Made in this order by the constructor and owned by the Fixture, whose destructor frees them
    // in reverse.
    mlfs_shape* shape = nullptr;
    mlfs_data* data = nullptr;
    mlfs_fit* fit = nullptr;
    Rows L2, R, C;
    int d2 = 0, nalpha = 0;
    std::vector<double> alpha, uhat;
    std::vector<int> unit_id;

    // The table only points into L2, so it holds while the Fixture lives and L2 does not grow. The
    // last four numbers are the column counts ny, nw, nz and nd.
    mlfs_table units() const {
        return {static_cast<int>(L2.id.size()), L2.id.data(), L2.y.data(), L2.w.data(), nullptr,
                nullptr, 1, 1, 0, 0};
    }
    // Kind R has two outcomes and one column of d, kind C one outcome and two columns. There is no
    // w here: a record gets it through its ID from the row of its unit.
    mlfs_table records(int kind) const {
        const Rows& t = kind == 0 ? R : C;
        return {static_cast<int>(t.id.size()), t.id.data(), t.y.data(), nullptr, t.z.data(),
                t.d.data(), kind == 0 ? 2 : 1, 0, 1, kind == 0 ? 1 : 2};
    }

    // The seed fixes the generator, but the standard leaves the algorithm of normal_distribution
    // to the library. The tests therefore compare computed values with each other and hold no
    // stored estimates.
    Fixture() {
        std::mt19937 rng(20270103);
        std::normal_distribution<double> N(0.0, 1.0);
        for (int u = 0; u < 60; ++u) {
            // The IDs run 101, 104, ... 278, so an ID is never its unit's position, and 999 and
            // 5000 are free to stand for unknown units.
            const int id = 101 + 3 * u;
            // a enters the level-2 outcome and both kind-R outcomes, c the second kind-R outcome
            // and kind C, which correlates the deviations across levels and kinds. b is the random
            // slope of the first kind-R outcome.
            const double w = N(rng), a = 0.8 * N(rng), b = 0.5 * N(rng), c = 0.6 * N(rng);
            L2.id.push_back(id);
            L2.w.push_back(w);
            // Missing in 9 of the 60 units (u = 3, 10, ... 59). A missing value takes no draw, as
            // only one branch is evaluated, so changing which values are missing shifts the draws
            // that follow.
            L2.y.push_back(u % 7 == 3 ? std::nan("") : 1.0 + 0.5 * w + a + 0.3 * N(rng));
            for (int r = 0; r < 5; ++r) {
                const double z = N(rng), d = N(rng);
                R.id.push_back(id);
                R.z.push_back(z);
                R.d.push_back(d);
                // In every third unit the third record lacks its first outcome but keeps its
                // second: 20 records that are observed in part.
                R.y.push_back(r == 2 && u % 3 == 0 ? std::nan("")
                                                   : 2.0 + w + 0.7 * d + (1.0 + b) * z + a + N(rng));
                R.y.push_back(-1.0 + 0.4 * d + (0.5 * w) * z + 0.5 * a + c + N(rng));
            }
            for (int r = 0; r < 4; ++r) {
                const double z = N(rng), d1 = N(rng), d2v = N(rng);
                C.id.push_back(id);
                C.z.push_back(z);
                C.d.push_back(d1);
                C.d.push_back(d2v);
                C.y.push_back(0.5 + d1 - d2v + (0.3 + 0.2 * w) * z + c + 0.8 * N(rng));
            }
        }
        mlfs_error* e = nullptr;
        // EXPECT and not ASSERT, which would return from the function with a value and does not
        // compile in a constructor.
        EXPECT_EQ(mlfs_shape_from_text("predict.profile", kShape, &shape, &e), MLFS_OK)
            << mlfs_error_message(e);
        // Taken only once the vectors are full, since a later push_back could move the storage
        // these tables point to.
        const mlfs_table u = units(), tR = records(0), tC = records(1);
        EXPECT_EQ(mlfs_data_from_tables(shape, &u, &tR, &tC, &data, &e), MLFS_OK)
            << mlfs_error_message(e);
        d2 = mlfs_shape_size(shape, "d2");
        nalpha = mlfs_shape_size(shape, "nalpha");
        std::vector<double> v2(static_cast<size_t>(d2 * d2), 0.0), a0(static_cast<size_t>(nalpha), 0.0);
        for (int i = 0; i < d2; ++i) v2[static_cast<size_t>(i * d2 + i)] = 1.0;
        const double sgRR[] = {1, 0, 0, 1}, sgCC[] = {1};
        mlfs_options o = mlfs_default_options();
        o.loop = MLFS_LOOP_NEWTON;
        // Tight, so that the estimates and the start of the last pass lie close enough for the
        // 1e-6 that the residual test allows.
        o.tolerance = 1e-10;
        EXPECT_EQ(mlfs_fit_new(data, v2.data(), a0.data(), sgRR, sgCC, &o, &fit, &e), MLFS_OK)
            << mlfs_error_message(e);
        EXPECT_EQ(mlfs_fit_run(fit, nullptr, nullptr, &e), MLFS_OK) << mlfs_error_message(e);
        alpha.resize(static_cast<size_t>(nalpha));
        EXPECT_EQ(mlfs_fit_estimates(fit, alpha.data(), nullptr, nullptr, nullptr, &e), MLFS_OK);
        // uhat has a row of d2 deviations per unit, in the order of unit_id. dense looks a unit up
        // by its position in L2, so the two orders must agree.
        unit_id.resize(L2.id.size());
        uhat.resize(L2.id.size() * static_cast<size_t>(d2));
        EXPECT_EQ(mlfs_fit_units(fit, unit_id.data(), uhat.data(), nullptr, &e), MLFS_OK);
    }
    ~Fixture() {
        mlfs_fit_free(fit);
        mlfs_data_free(data);
        mlfs_shape_free(shape);
    }

    // The dense mean of record i of a kind: its row of the design of alpha
    // (d in the fixed block of each outcome, z_c X2_t in the means' block),
    // times alpha, plus z'(its unit's block of uhat) at level 1.
    std::vector<double> dense(int kind, const Rows& t, size_t i, int level) const {
        // These counts repeat kShape and must change with it. q is 2 for either kind: the
        // intercept and the slope of the one z.
        const int nYR = 2, nDR = 1, nYC = 1, nDC = 2;
        const int nY = kind == 0 ? nYR : nYC, nD = kind == 0 ? nDR : nDC, q = 2;
        // The call serves here for its return value, the number of terms of a design. Kind R's
        // four designs have 2 + 1 + 2 + 1 = 6.
        int kR = 0;
        for (int r = 0; r < nYR * q; ++r) kR += mlfs_shape_design(shape, "R", r, nullptr, 0);
        // alpha starts with the coefficients of d, kind R's at 0 and 1 and kind C's at 2 and 3.
        // The terms of the means follow, kind R's at 4 to 9 and kind C's from 4 + 6 = 10.
        const int fixed = kind == 0 ? 0 : nYR * nDR;
        int means = nYR * nDR + nYC * nDC + (kind == 0 ? 0 : kR);
        const int block = kind == 0 ? 0 : nYR * q;
        // The record's ID must be in L2, as the search has no other end.
        size_t u = 0;
        while (L2.id[u] != t.id[i]) ++u;
        const double X2[] = {1.0, L2.w[u]};
        const double zc[] = {1.0, t.z[i]};
        std::vector<double> out;
        // means runs on from one outcome to the next. For kind R with w = 0.25 and z = 0.7 the
        // first outcome sets x[4] = 1, x[5] = 0.25 and x[6] = 0.7, the second x[7] = 1, x[8] =
        // 0.25 and x[9] = 0.7 * 0.25 = 0.175, each beside its own d.
        for (int j = 0; j < nY; ++j) {
            std::vector<double> x(static_cast<size_t>(nalpha), 0.0);
            for (int d = 0; d < nD; ++d)
                x[static_cast<size_t>(fixed + j * nD + d)] = t.d[i * static_cast<size_t>(nD) + d];
            double b = 0.0;
            for (int c = 0; c < q; ++c) {
                int terms[4];
                // A coefficient of mean 0, as kind C's intercept, has no terms and adds nothing to
                // x, but its deviation still enters b.
                const int n = mlfs_shape_design(shape, kind == 0 ? "R" : "C", j * q + c, terms, 4);
                for (int k = 0; k < n; ++k) x[static_cast<size_t>(means++)] = zc[c] * X2[terms[k]];
                b += zc[c] * uhat[u * static_cast<size_t>(d2) + static_cast<size_t>(block + j * q + c)];
            }
            double m = 0.0;
            for (int k = 0; k < nalpha; ++k) m += x[static_cast<size_t>(k)] * alpha[static_cast<size_t>(k)];
            out.push_back(level == 1 ? m + b : m);
        }
        return out;
    }

    std::vector<double> predict(const char* kind, const mlfs_table& t, const mlfs_table* units,
                                int level, const double* offset = nullptr) const {
        // Taken from the kind and not from t's ny, which may be 0 for records without outcomes.
        const int nY = std::string(kind) == "R" ? 2 : 1;
        // Filled with NaN so that an element the call leaves unwritten fails the comparisons: NaN
        // equals nothing, itself included.
        std::vector<double> out(static_cast<size_t>(t.n * nY), std::nan(""));
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_fit_predict(fit, kind, &t, offset, units, level, out.data(), &e), MLFS_OK)
            << mlfs_error_message(e);
        mlfs_error_free(e);
        return out;
    }
};

// The tolerance is absolute while |b| is below 1 and relative above. A NaN in a or b fails,
// because the comparison is then false.
void expect_close(double a, double b, double rel, const std::string& what) {
    EXPECT_LE(std::fabs(a - b), rel * std::fmax(1.0, std::fabs(b))) << what << ": " << a << " " << b;
}

TEST(FitPredict, BothLevelsOfBothKindsAreTheDenseProducts) {
    const Fixture f;
    ASSERT_EQ(f.unit_id, f.L2.id);  // input order
    const mlfs_table units = f.units();
    for (int kind = 0; kind < 2; ++kind) {
        const Rows& t = kind == 0 ? f.R : f.C;
        const mlfs_table rec = f.records(kind);
        for (int level = 0; level < 2; ++level) {
            const std::vector<double> own = f.predict(kind == 0 ? "R" : "C", rec, nullptr, level);
            // The units given as a table are the fit's own: the same bits.
            EXPECT_EQ(f.predict(kind == 0 ? "R" : "C", rec, &units, level), own);
            const size_t nY = kind == 0 ? 2 : 1;
            for (size_t i = 0; i < t.id.size(); ++i) {
                const std::vector<double> want = f.dense(kind, t, i, level);
                for (size_t j = 0; j < nY; ++j)
                    expect_close(own[i * nY + j], want[j], 1e-12,
                                 "kind " + std::to_string(kind) + " level " +
                                     std::to_string(level) + " record " + std::to_string(i));
            }
        }
    }
}

TEST(FitPredict, TheFitsRecordsAtLevel1AreTheOutcomesLessTheResiduals) {
    const Fixture f;
    std::vector<double> resR(f.R.y.size()), resC(f.C.y.size());
    mlfs_error* e = nullptr;
    ASSERT_EQ(mlfs_fit_residuals(f.fit, resR.data(), resC.data(), &e), MLFS_OK);
    const std::vector<double> pR = f.predict("R", f.records(0), nullptr, 1),
                              pC = f.predict("C", f.records(1), nullptr, 1);
    // The residuals are those of the last pass's start, the estimates one
    // step on: they agree to the loop's tolerance.
    int seen = 0;
    // Missing outcomes have nothing to compare with. That leaves 600 - 20 = 580 values of kind R
    // and 240 of kind C, 820 in all, so the count at the end shows that the loops did not pass by
    // skipping.
    for (size_t k = 0; k < f.R.y.size(); ++k)
        if (!std::isnan(f.R.y[k])) expect_close(pR[k] + resR[k], f.R.y[k], 1e-6, "R"), ++seen;
    for (size_t k = 0; k < f.C.y.size(); ++k)
        if (!std::isnan(f.C.y[k])) expect_close(pC[k] + resC[k], f.C.y[k], 1e-6, "C"), ++seen;
    EXPECT_GT(seen, 800);
}

TEST(FitPredict, ANewUnitHasNoDeviationAndOffsetsAdd) {
    const Fixture f;
    // The fit's units and one more, ID 5000, that the fit does not hold.
    Rows u = f.L2;
    u.id.push_back(5000);
    u.w.push_back(0.25);
    u.y.push_back(0.0);
    // Built after the push_backs, which may move the vectors. The outcomes are null: the means
    // need only the units' IDs and w.
    const mlfs_table units{static_cast<int>(u.id.size()), u.id.data(), nullptr, u.w.data(),
                           nullptr, nullptr, 1, 1, 0, 0};
    const int id[] = {5000, 104};
    // The same z and d in both records, so at level 0 their means can differ only through the w of
    // their units.
    const double z[] = {0.7, 0.7}, d[] = {-1.5, -1.5};
    // No outcomes (ny 0): they are not read.
    const mlfs_table rec{2, id, nullptr, nullptr, z, d, 0, 0, 1, 1};
    // The results run record by record: elements 0 and 1 are the two outcomes for unit 5000, 2 and
    // 3 those for unit 104.
    const std::vector<double> p0 = f.predict("R", rec, &units, 0), p1 = f.predict("R", rec, &units, 1);
    EXPECT_EQ(p1[0], p0[0]);
    EXPECT_EQ(p1[1], p0[1]);
    // Unit 104 has a deviation, and w of its own.
    EXPECT_NE(p1[2], p0[2]);
    EXPECT_NE(p0[0], p0[2]);
    // One offset per record, added to both of its outcomes: 10 to elements 0 and 1, -3 to elements
    // 2 and 3, hence offset[k / 2].
    const double offset[] = {10.0, -3.0};
    const std::vector<double> po = f.predict("R", rec, &units, 1, offset);
    for (int k = 0; k < 4; ++k) expect_close(po[static_cast<size_t>(k)], offset[k / 2] + p1[static_cast<size_t>(k)], 1e-14, "offset");
}

TEST(FitPredict, FaultsNameTheTableTheRowAndTheID) {
    const Fixture f;
    const int id[] = {101, 999};
    const double z[] = {0, 0}, d[] = {0, 0};
    // No units table here holds ID 999, so the cases below that expect another message also fix
    // the order of the checks: a duplicate unit, a wrong column count, a negative n, a bad kind
    // and a bad level are each reported ahead of the unknown ID.
    const mlfs_table rec{2, id, nullptr, nullptr, z, d, 2, 0, 1, 1};
    const mlfs_table units = f.units();
    const int dup_id[] = {101, 101};
    const double dup_w[] = {0, 1};
    const mlfs_table dup{2, dup_id, nullptr, dup_w, nullptr, nullptr, 1, 1, 0, 0};
    const mlfs_table wide{2, id, nullptr, nullptr, z, d, 2, 0, 2, 1};
    mlfs_table negative = rec;
    negative.n = -1;
    struct Case {
        const char* kind;
        const mlfs_table* rec;
        const mlfs_table* units;
        int level;
        mlfs_status status;
        std::string message;
    };
    // The messages count rows from 1, so id[1] is row 2. The text is compared whole, including the
    // newlines around the input faults, which the argument faults do not have.
    const std::vector<Case> cases = {
        {"R", &rec, &units, 1, MLFS_ERROR_INPUT,
         "\nRow 2 (ID 999) of the kind-R records: no unit of the level-2 units has this ID: give "
         "the units that the records name!\n"},
        {"R", &rec, nullptr, 0, MLFS_ERROR_INPUT,
         "\nRow 2 (ID 999) of the kind-R records: no unit of the fit's level-2 units has this ID: "
         "give the units that the records name!\n"},
        {"R", &rec, &dup, 1, MLFS_ERROR_INPUT,
         "\nRow 2 (ID 101) of the level-2 units: the ID is also that of row 1!\n"},
        {"R", &wide, nullptr, 1, MLFS_ERROR_INPUT,
         "\nThe kind-R records: z has 2 columns (nz), but nZR of the shape is 1!\n"},
        {"R", &negative, nullptr, 1, MLFS_ERROR_ARGUMENT,
         "the table of kind-R records has n = -1: its count of rows must be 0 or more"},
        {"X", &rec, nullptr, 1, MLFS_ERROR_ARGUMENT, "the kind of record must be \"R\" or \"C\""},
        {"R", &rec, nullptr, 2, MLFS_ERROR_ARGUMENT,
         "the level is 2: it must be 0 (the fixed part) or 1 (with the units' deviations)"},
    };
    for (const Case& c : cases) {
        std::vector<double> out(4);
        // A new error for each case, freed at the end of its turn, so that no message is carried
        // over from the case before.
        mlfs_error* e = nullptr;
        EXPECT_EQ(mlfs_fit_predict(f.fit, c.kind, c.rec, nullptr, c.units, c.level, out.data(), &e),
                  c.status)
            << c.message;
        EXPECT_EQ(std::string(mlfs_error_message(e)), c.message);
        mlfs_error_free(e);
    }
}

}  // namespace
