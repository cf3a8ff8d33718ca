// Fuzz target for the C interface's tables: an arbitrary byte string chooses
// one of a few shapes (the first model and the general model's), the row
// counts, widths, IDs and values of its three tables, the start values and
// the options of a fit. The tables go through mlfs_data_from_tables; data
// that is taken is fitted for at most three passes (scoring, SQUAREM or the
// Newton finish, with either kind of standard error), and every result
// getter is called.
//
// mlfs_data_from_tables either succeeds or fails with MLFS_ERROR_INPUT or
// MLFS_ERROR_ARGUMENT and one of the core's messages; the fit and the
// getters end as fit_outcome.h allows. Anything else, and any sanitizer
// report, is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fit_outcome.h"
#include "mlfs/mlfs.h"

namespace {

constexpr const char* kTarget = "C API tables";

// The shapes an input chooses from.
const char* const kShapes[] = {
    "name = sim\nnW2 = 1\nnZR = 1\nnDR = 1\nnZC = 1\nnDC = 1\nxbetaR_layout = full\n",
    "name = first_nw2\nnW2 = 0\nnZR = 0\nnDR = 2\nnZC = 0\nnDC = 1\nxbetaR_layout = full\n",
    "name = bivariate\nnW2 = 0\nnZR = 0\nnDR = 1\nnZC = 0\nnDC = 0\nnY2 = 0\nnYR = 2\nnYC = 0\n"
    "xbetaR_layout = full\n",
    "name = no_fixed\nnW2 = 1\nnZR = 1\nnDR = 0\nnZC = 0\nnDC = 0\nnY2 = 0\nnYC = 0\nxbetaR_layout = full\n",
    "name = two_level2\nnW2 = 2\nnZR = 1\nnDR = 1\nnZC = 1\nnDC = 1\nnY2 = 2\nnYR = 2\n"
    "xbetaR = 1 w1 | 1 | 1 w2 | 1\nxbetaY = 1 w1 w2 | 1 w1\n",
    "name = two_outcomes\nnW2 = 1\nnZR = 1\nnDR = 1\nnZC = 0\nnDC = 1\nnY2 = 0\nnYR = 2\nxbetaR_layout = full\n",
};
constexpr int kShapeCount = sizeof kShapes / sizeof kShapes[0];

// A value: mostly a small number, sometimes one of those at the edges of
// what the core must take or refuse, sometimes any double.
double value(FuzzedDataProvider& in) {
    static const double kEdges[] = {std::numeric_limits<double>::quiet_NaN(),
                                    0.0,
                                    -0.0,
                                    1e145,
                                    -1e145,
                                    1e300,
                                    -1e300,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    1e-300,
                                    std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::denorm_min(),
                                    1e-20,
                                    2147483648.0};
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    if (kind < 200) return (static_cast<int>(kind % 41) - 20) / 4.0;
    if (kind < 250) return kEdges[kind % (sizeof kEdges / sizeof kEdges[0])];
    return in.ConsumeFloatingPoint<double>();
}

// An ID: mostly one of a few, so that records find their units, sometimes any int.
int id(FuzzedDataProvider& in) {
    const uint8_t kind = in.ConsumeIntegral<uint8_t>();
    if (kind < 240) return kind % 48;
    return in.ConsumeIntegral<int>();
}

// The arrays of one table and the table that points into them.
struct Table {
    std::vector<int> id;
    std::vector<double> y, w, z, d;
    mlfs_table t{};
};

// A width: the shape's count, or now and then another.
int width(FuzzedDataProvider& in, int count) {
    return in.ConsumeIntegral<uint8_t>() < 245 ? count : in.ConsumeIntegralInRange<int>(0, 5);
}

void fill(FuzzedDataProvider& in, std::vector<double>& a, int n, int width) {
    a.resize(static_cast<size_t>(n > 0 ? n : 0) * static_cast<size_t>(width));
    for (double& x : a) x = value(in);
}

// Rows of a table: mostly up to 48 units or 160 records (enough for the
// summed outer products of the scores to be invertible), now and then a
// negative count.
Table table(FuzzedDataProvider& in, const mlfs_shape* shape, bool units, const char* kind) {
    Table tb;
    const int n = in.ConsumeIntegral<uint8_t>() < 250 ? in.ConsumeIntegralInRange<int>(0, units ? 48 : 160)
                                                      : in.ConsumeIntegralInRange<int>(-8, -1);
    const std::string k(kind);
    tb.t.n = n;
    tb.t.ny = width(in, mlfs_shape_size(shape, units ? "nY2" : ("nY" + k).c_str()));
    tb.t.nw = units ? width(in, mlfs_shape_size(shape, "nW2")) : 0;
    tb.t.nz = units ? 0 : width(in, mlfs_shape_size(shape, ("nZ" + k).c_str()));
    tb.t.nd = units ? 0 : width(in, mlfs_shape_size(shape, ("nD" + k).c_str()));
    tb.id.resize(static_cast<size_t>(n > 0 ? n : 0));
    for (int& i : tb.id) i = id(in);
    fill(in, tb.y, n, tb.t.ny);
    fill(in, tb.w, n, tb.t.nw);
    fill(in, tb.z, n, tb.t.nz);
    fill(in, tb.d, n, tb.t.nd);
    auto ptr = [](std::vector<double>& a) { return a.empty() ? nullptr : a.data(); };
    tb.t.id = tb.id.empty() ? nullptr : tb.id.data();
    tb.t.y = ptr(tb.y);
    tb.t.w = ptr(tb.w);
    tb.t.z = ptr(tb.z);
    tb.t.d = ptr(tb.d);
    return tb;
}

// Start values: identity covariances and a zero alpha scaled by a value, or
// every number from the input; and the options.
fuzz::FitStart start(FuzzedDataProvider& in, const mlfs_shape* shape) {
    fuzz::FitStart s = fuzz::plain_start(shape);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    if (mode < 128) {
        const double scale = mode < 64 ? 1.0 : value(in);
        for (auto* m : {&s.v2, &s.sgRR, &s.sgCC})
            for (double& x : *m) x *= scale;
    } else {
        for (auto* m : {&s.v2, &s.alpha, &s.sgRR, &s.sgCC})
            for (double& x : *m) x = value(in);
    }
    static const double kTolerances[] = {1e-6, 0.0, 1e-3, 1.0};
    s.options.loop = static_cast<mlfs_loop>(in.ConsumeIntegralInRange<int>(0, 2));
    s.options.se = in.ConsumeBool() ? MLFS_SE_OBSERVED : MLFS_SE_OPG;
    s.options.tolerance = kTolerances[in.ConsumeIntegralInRange<int>(0, 3)];
    s.options.max_passes = in.ConsumeIntegralInRange<int>(1, 3);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider in(bytes, size);
    mlfs_shape* shape = nullptr;
    mlfs_error* error = nullptr;
    const int which = in.ConsumeIntegralInRange<int>(0, kShapeCount - 1);
    if (mlfs_shape_from_text("fuzz.profile", kShapes[which], &shape, &error) != MLFS_OK)
        fuzz::finding(kTarget, std::string("a shape of the target is refused: ") + mlfs_error_message(error));
    const bool one_kind = mlfs_shape_size(shape, "nYC") == 0;
    Table units = table(in, shape, true, "");
    Table records_R = table(in, shape, false, "R");
    Table records_C = one_kind ? Table{} : table(in, shape, false, "C");
    const bool no_C = one_kind && in.ConsumeBool();
    const fuzz::FitStart s = start(in, shape);

    mlfs_data* data = nullptr;
    const mlfs_status st = mlfs_data_from_tables(shape, &units.t, &records_R.t, no_C ? nullptr : &records_C.t,
                                                 &data, &error);
    fuzz::report("mlfs_data_from_tables", st, error);
    if (st == MLFS_OK) {
        if (data == nullptr) fuzz::finding(kTarget, "mlfs_data_from_tables succeeded without data");
        if (mlfs_data_count(data, "J") < 1 || mlfs_data_count(data, "NR") < 0 || mlfs_data_count(data, "NC") < 0)
            fuzz::finding(kTarget, "counts out of range");
        fuzz::short_fit(kTarget, shape, data, s);
    } else {
        fuzz::check_failure(kTarget, "mlfs_data_from_tables", st, error, {MLFS_ERROR_INPUT, MLFS_ERROR_ARGUMENT});
        if (data != nullptr) fuzz::finding(kTarget, "mlfs_data_from_tables failed but gave data");
    }
    mlfs_error_free(error);
    mlfs_data_free(data);
    mlfs_shape_free(shape);
    return 0;
}
