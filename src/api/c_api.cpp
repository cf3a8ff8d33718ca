// The C interface of the library (include/mlfs/mlfs.h) on the core for
// shapes read at run time. Faults of the core come here as exceptions and
// leave as a status with their message; nothing is printed.
#include "mlfs/mlfs.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "api/read_fit.h"
#include "data/array_input.h"
#include "data/observed_outcomes.h"
#include "data/store_readers.h"
#include "data/unit_varies.h"
#include "data/value_reader.h"
#include "fit/fit_results.h"
#include "fit/record_means.h"
#include "fit/count_units.h"
#include "fit/fit_state.h"
#include "fit/loop_driver.h"
#include "fit/start_checks.h"
#include "fit/unit_view_adapter.h"
#include "impute/fit_imputation.h"
#include "cluster/cholesky_scale.h"
#include "cluster/theta.h"
#include "matrix/fault.h"
#include "mlfs_version.h"
#include "profile/description.h"
#include "profile/model_sizes.h"
#include "profile/parameter_labels.h"
#include "profile/shape.h"
#include "profile/size_names.h"
#include "program/thread_count.h"
#include "update/boundary_check.h"

using namespace mlfs;

// The error object handed out through the mlfs_error** arguments. fail_with creates it, the caller
// owns it and ends it with mlfs_error_free. A call that succeeds does not write to the caller's
// pointer, so success is judged by the returned status or by a pointer set to NULL beforehand.
struct mlfs_error {
    mlfs_status status;
    std::string message;
};

// The order of the fields matters: desc is declared first, so it is built first, and dims and
// labels are then formed from the stored desc. The argument d has been moved from by that time and
// must not be read for them.
struct mlfs_shape {
    explicit mlfs_shape(ProfileDescription d) : desc(std::move(d)), dims(shape_of(desc)) {}
    ProfileDescription desc;
    RuntimeDims dims;
    ParameterLabels labels = parameter_labels(shape_of(desc));  // generic names
};

// The shape is borrowed, not owned: mlfs_data_free leaves it alone, and mlfs_data_set_names and
// mlfs_fit_new read it through this pointer. The shape must therefore outlive the data made from
// it.
struct mlfs_data {
    const mlfs_shape* shape;
    UnitStore store;
    ColumnNames names;  // the caller's, for the messages of the fits
};

// No units: the store of a read fit, which has no data.
const UnitStore& no_units() {
    // The object is built at the first call and lives until the program ends, so a FitState made
    // on it stays valid whether or not it keeps a reference to the store.
    static const UnitStore none;
    return none;
}

// A fit has one of two origins. With `read` empty it belongs to a data set and is moved on by
// passes; with `read` set it holds the answers of a finished run and data is NULL. Code that uses
// data, the passes or the results must first turn a read fit away or answer it from the files.
struct mlfs_fit {
    mlfs_fit(const mlfs_data* d, const mlfs_options& o)
        : data(d), options(o), fit(d->shape->dims, d->store),
          labels(parameter_labels(shape_of(d->shape->desc), d->names)) {}
    // A fit read from a run folder: the files' answers, no data (mlfs_fit_read).
    // Its labels are the shape's generic ones: it has no data to name them.
    mlfs_fit(const mlfs_shape* s, std::unique_ptr<ReadRun> r)
        : read(std::move(r)), data(nullptr), options(mlfs_default_options()), fit(s->dims, no_units()),
          labels(s->labels) {}
    std::unique_ptr<ReadRun> read;  // of mlfs_fit_read only; every accessor asks it first
    // Borrowed, and NULL in a read fit. pass_in_user_terms follows it for the column names, which
    // is why mlfs_fit_step and mlfs_fit_run refuse a read fit before they get there. The data must
    // not be freed while a fit on it is still in use.
    const mlfs_data* data;
    // A full copy of the options, checked in mlfs_fit_new before the fit is built. Later functions
    // therefore compare loop and se as enums without checking their range again.
    mlfs_options options;
    FitState fit;
    ParameterLabels labels;  // the caller's names of the data, or a read fit's generic ones
    // mlfs_fit_step and mlfs_fit_run clear this before they change the estimates, and only a run
    // that got through form_fit_results sets it again. After a failed run the accessors that need
    // results refuse, instead of handing out those of an earlier run.
    bool finished = false;  // mlfs_fit_run ended and the results are formed
    NewtonCounts newton;    // of a run with MLFS_LOOP_NEWTON
    FitResults results;
    ImputationCovariance imputation_cov;  // for proper imputations of a fit run without it
    AccelCounts accel;      // of a run with MLFS_LOOP_SQUAREM
};

namespace {

// The status is returned even when the caller passed no error pointer or when there is no memory
// for the error object; in the second case *error becomes NULL. An error already held in *error is
// overwritten, not freed, so a caller frees it before using the pointer again.
mlfs_status fail_with(mlfs_error** error, mlfs_status status, const std::string& message) {
    if (error != nullptr) *error = new (std::nothrow) mlfs_error{status, message};
    return status;
}

// The status of a fault of the core.
mlfs_status status_of(FaultKind kind) {
    // There is no default label, so a kind added to FaultKind without a case here would reach the
    // return below and be reported as MLFS_OK.
    switch (kind) {
        case FaultKind::input:
        case FaultKind::description: return MLFS_ERROR_INPUT;
        case FaultKind::numeric: return MLFS_ERROR_NUMERIC;
        case FaultKind::memory:
        case FaultKind::threads: return MLFS_ERROR_MEMORY;
        case FaultKind::stopped: return MLFS_ERROR_STOPPED;
        case FaultKind::pass_limit: break;  // the caller's own end of the fit
    }
    return MLFS_OK;
}

// Runs f, turning the core's faults into the status of their kind; the
// standard library's memory and threads are MEMORY, any other of its
// exceptions `other` (input or numeric, as the step goes).
template <class F>
mlfs_status guarded(mlfs_error** error, mlfs_status other, F&& f) {
    // The handlers go from the particular to the general. bad_alloc and system_error are both
    // std::exceptions, so behind the last handler they would get the status `other` instead of
    // MEMORY. Work that can throw belongs inside f, because an exception must not cross into a C
    // caller.
    try {
        f();
        return MLFS_OK;
    } catch (const Fault& e) {
        return fail_with(error, status_of(e.kind), e.message);
    } catch (const std::bad_alloc&) {
        return fail_with(error, MLFS_ERROR_MEMORY, "\nOut of memory!\n");
    } catch (const std::system_error& e) {
        return fail_with(error, MLFS_ERROR_MEMORY, e.what());
    } catch (const std::exception& e) {
        return fail_with(error, other, e.what());
    }
}

// `what` may name several arguments checked together, as in "path or shape is NULL"; the message
// then does not tell which of them it was.
mlfs_status null_argument(mlfs_error** error, const char* what) {
    return fail_with(error, MLFS_ERROR_ARGUMENT, std::string(what) + " is NULL");
}

// An enum field or argument from a C caller as the integer it holds: a
// value outside the enum's range must never be loaded as the enum.
template <class E>
int enum_value(const E& e) {
    // memcpy below copies the bytes of an int out of e, so an enum of another size would be read
    // past its end or only in part. With equal sizes a caller's 7 arrives as the int 7, and the
    // check in mlfs_fit_new or mlfs_fit_impute can refuse it by number.
    static_assert(sizeof(E) == sizeof(int), "the C interface's enums are ints");
    int v = 0;
    std::memcpy(&v, &e, sizeof v);
    return v;
}

// Runs a pass; a matrix that is not positive definite at the first pass
// (S2 above all), which the programs report by its dump, leaves in the
// terms of the model.
template <class F>
void pass_in_user_terms(const mlfs_fit& f, F&& pass) {
    // Only the message changes: the new Fault keeps the kind and the matrix, so guarded gives the
    // same status either way. From the second pass on, or for a fault that names no matrix, the
    // original is rethrown as it was.
    try {
        pass();
    } catch (const Fault& e) {
        if (f.fit.iter > 1 || e.matrix == FaultMatrix::none) throw;
        throw Fault(e.kind, first_pass_message(e.matrix, f.data->names), e.matrix);
    }
}

// Only the row count and the pointers go on; the widths ny, nz and nd are dropped here. Whoever
// reads the arrays afterwards relies on the shape's counts, so the widths have to be checked
// before. A NULL table gives a default Level1Arrays, which is how a kind of record is left out.
Level1Arrays level1(const mlfs_table* t) {
    Level1Arrays a;
    if (t != nullptr) a = {t->n, t->id, t->y, t->z, t->d};
    return a;
}

// The table names of the array input's messages.
constexpr const char* kUnits = "level-2 units";
constexpr const char* kRecordsR = "kind-R records";
constexpr const char* kRecordsC = "kind-C records";

// A width of a table's array against the shape's count.
void check_width(const char* table, const char* array, int given, const char* field, int count,
                 const char* name) {
    // With z given 1 column where nZR is 2, the text reads "The kind-R records: z has 1 column
    // (nz), but nZR of the shape is 2!". fail leaves by an exception, so the check has to run
    // inside guarded.
    if (given != count)
        fail(FaultKind::input,
             format_message("\nThe %s: %s has %d column%s (%s), but %s of the shape is %d!\n",
                            table, array, given, given == 1 ? "" : "s", field, name, count));
}

// The widths of a table of rows (none read when it has no rows).
void check_units_widths(const RuntimeDims& dm, const mlfs_table& t) {
    if (t.n <= 0) return;
    check_width(kUnits, "y", t.ny, "ny", dm.nY2, "nY2");
    check_width(kUnits, "w", t.nw, "nw", dm.nW2, "nW2");
}
void check_records_widths(const RuntimeKind& kind, const mlfs_table* t) {
    if (t == nullptr || t->n <= 0) return;
    // Index 0 is kind R and anything else is named as kind C, the same numbering that
    // mlfs_data_set_names uses for its arrays of names.
    const bool R = kind.index == 0;
    const char* table = R ? kRecordsR : kRecordsC;
    check_width(table, "y", t->ny, "ny", kind.nY, R ? "nYR" : "nYC");
    check_width(table, "z", t->nz, "nz", kind.nZ, R ? "nZR" : "nZC");
    check_width(table, "d", t->nd, "nd", kind.nD, R ? "nDR" : "nDC");
}

// One kind of record: the shape has no kind C.
bool one_kind(const RuntimeDims& dm) { return dm.C.nY == 0; }

// The sizes of the options of every version of the header, which appends
// its new fields: this one, and the one before, whose options end before reml.
bool known_options_size(size_t size) {
    // The accepted size is also the number of bytes that mlfs_fit_new copies. When another field
    // is appended to mlfs_options, the offset of that new field has to be accepted here as well,
    // or callers built with the present header would be refused.
    return size == sizeof(mlfs_options) || size == offsetof(mlfs_options, reml);
}
// The same of the boundary check's result.
bool known_boundary_size(size_t size) { return size == sizeof(mlfs_boundary); }

// A struct of the header whose size this library does not know: `given`
// and `ours` name its size and the library's, `start` says how to start one.
mlfs_status unknown_size(mlfs_error** error, const char* given, size_t size, const char* ours,
                         size_t known, const char* start) {
    return fail_with(error, MLFS_ERROR_ARGUMENT,
                     format_message("%s size %zu, which this library does not know (%s size "
                                    "%zu): start %s of the library's mlfs/mlfs.h",
                                    given, size, ours, known, start));
}

// A positive option is taken as it is; 0 leaves the choice to the library, which weighs the work
// of one pass from the counts of units and records and the widths of the model. The range was
// checked in mlfs_fit_new. The fit must already have its store and sizes.
int threads_for(const mlfs_options& o, const FitState& fit) {
    if (o.threads > 0) return o.threads;
    const UnitStore& s = fit.store;
    return default_loop_threads(pass_work(s.J, s.NR, s.NC, fit.dm.qR, fit.dm.qC, fit.dm.d2));
}

// ---- The answers of a fit read from a run folder (mlfs_fit_read).

mlfs_status read_fit_refuses(const mlfs_fit& f, mlfs_error** error, const char* what,
                             const char* instead) {
    // Follows f.read without a test, so it may be called only for a read fit.
    return fail_with(error, MLFS_ERROR_ARGUMENT, needs_the_data(*f.read, what, instead));
}

// How much is written follows from the lengths of the vectors read from the folder, not from
// anything the caller states. Each array passed must have room for its whole block, and a NULL one
// is skipped.
mlfs_status read_fit_estimates(const ReadRun& r, double* alpha, double* v2, double* sgRR,
                               double* sgCC) {
    const RunFolder& f = r.files;
    if (alpha != nullptr) std::copy(f.alpha.begin(), f.alpha.end(), alpha);
    if (v2 != nullptr) std::copy(f.v2.begin(), f.v2.end(), v2);
    if (sgRR != nullptr) std::copy(f.sgRR.begin(), f.sgRR.end(), sgRR);
    if (sgCC != nullptr) std::copy(f.sgCC.begin(), f.sgCC.end(), sgCC);
    return MLFS_OK;
}

mlfs_status read_fit_covariances(const ReadRun& r, double* observed, double* robust,
                                 mlfs_error** error) {
    // An empty observed matrix stands for a run without covariances, and no_covariances says why.
    // The test comes before both copies, so on this failure neither output is touched, and it
    // holds for a request of the robust matrix alone too.
    if (r.files.observed.empty()) return fail_with(error, MLFS_ERROR_NUMERIC, r.no_covariances);
    if (observed != nullptr) std::copy(r.files.observed.begin(), r.files.observed.end(), observed);
    if (robust != nullptr) std::copy(r.files.robust.begin(), r.files.robust.end(), robust);
    return MLFS_OK;
}

mlfs_status read_fit_units(const ReadRun& r, int* id, double* uhat, double* Vu, mlfs_error** error) {
    // Refused before anything is copied, so a caller that asked for Vu gets none of the outputs
    // rather than IDs and deviations beside an unfilled Vu.
    if (Vu != nullptr)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         "this fit was read from the run in " + r.dir +
                             ", whose l2res.out holds uhat only: it has no conditional covariances "
                             "of the units; pass Vu NULL, or fit the data in this process "
                             "(mlfs_data_read, mlfs_fit_new) to have them");
    if (id != nullptr) std::copy(r.files.unit_id.begin(), r.files.unit_id.end(), id);
    if (uhat != nullptr) std::copy(r.files.uhat.begin(), r.files.uhat.end(), uhat);
    return MLFS_OK;
}

mlfs_status read_fit_records(const ReadRun& r, const char* kind, int* id, double* y,
                             double* residuals, mlfs_error** error) {
    // Unlike mlfs_fit_predict, this takes "C" for a shape with one kind of record too.
    // mlfs_fit_residuals depends on that, since it asks a read fit for both kinds in turn without
    // looking at the shape.
    const bool R = std::strcmp(kind, "R") == 0;
    if (!R && std::strcmp(kind, "C") != 0)
        return fail_with(error, MLFS_ERROR_ARGUMENT, "the kind of record must be \"R\" or \"C\"");
    const RecordResults& rec = R ? r.files.R : r.files.C;
    if (id != nullptr) std::copy(rec.id.begin(), rec.id.end(), id);
    if (y != nullptr) std::copy(rec.y.begin(), rec.y.end(), y);
    if (residuals != nullptr) std::copy(rec.residual.begin(), rec.residual.end(), residuals);
    return MLFS_OK;
}

// The means of the records of a kind (record_means) at the estimates of a
// fit, of data or read, with its units' deviations at level 1.
void fit_means(const mlfs_fit& f, bool R, const mlfs_table& records, const double* offset,
               const MeanUnits& units, int level, double* out) {
    // Gathers the two things record_means needs from the fit, the fixed effects and the deviations
    // of the units by ID, from the run's files or from the state of the fit. The caller has
    // already checked the widths, the level and that results exist.
    const RuntimeDims& dm = f.fit.dm;
    std::vector<double> alpha;
    UnitDeviations dev;
    // Declared out here, not in the branch that fills it, because dev keeps a plain pointer into
    // it until record_means has returned.
    std::vector<int> ids;
    if (f.read) {
        alpha = f.read->files.alpha;
        dev = {static_cast<int>(f.read->files.unit_id.size()), f.read->files.unit_id.data(),
               f.read->files.uhat.data()};
    } else {
        for (int k = 0; k < dm.nalpha; ++k) alpha.push_back(f.fit.ps.alpha[k][0]);
        // The IDs are collected in the order of the store, because results.uhat is paired with
        // them position by position below. The input order that mlfs_fit_units hands out would
        // attach deviations to the wrong units.
        for (const UnitData& u : f.fit.store.units) ids.push_back(u.id);
        dev = {static_cast<int>(ids.size()), ids.data(), f.results.uhat.data()};
    }
    // At level 0 no deviations are passed, which leaves the fixed part of the mean; level 1 adds
    // those of the record's unit.
    record_means(R ? mean_layout(dm, dm.R) : mean_layout(dm, dm.C), alpha.data(),
                 R ? kRecordsR : kRecordsC, level1(&records), offset, units,
                 level == 1 ? &dev : nullptr, out);
}

}  // namespace

extern "C" {

const char* mlfs_version(void) { return MLFS_VERSION; }

// A NULL error reads as MLFS_OK, so the pointer can be asked after a call that succeeded.
mlfs_status mlfs_error_status(const mlfs_error* error) {
    return error == nullptr ? MLFS_OK : error->status;
}
// The text belongs to the error object and is gone after mlfs_error_free; a caller that wants to
// keep it copies it first.
const char* mlfs_error_message(const mlfs_error* error) {
    return error == nullptr ? "" : error->message.c_str();
}
void mlfs_error_free(mlfs_error* error) { delete error; }

mlfs_status mlfs_shape_read(const char* path, mlfs_shape** shape, mlfs_error** error) {
    if (path == nullptr || shape == nullptr) return null_argument(error, "path or shape");
    *shape = nullptr;
    // *shape is assigned only after the description has been read and the constructor has
    // finished. A fault in either leaves it at the NULL set above, with nothing to free.
    return guarded(error, MLFS_ERROR_INPUT,
                   [&] { *shape = new mlfs_shape(read_profile_description(path)); });
}

mlfs_status mlfs_shape_from_text(const char* name, const char* text, mlfs_shape** shape,
                                 mlfs_error** error) {
    if (name == nullptr || text == nullptr || shape == nullptr)
        return null_argument(error, "name, text or shape");
    *shape = nullptr;
    return guarded(error, MLFS_ERROR_INPUT,
                   [&] { *shape = new mlfs_shape(parse_profile_description(name, text)); });
}

// To be called after the data made from the shape have been freed, since mlfs_data keeps a pointer
// to it.
void mlfs_shape_free(mlfs_shape* shape) { delete shape; }

int mlfs_shape_size(const mlfs_shape* shape, const char* name) {
    if (shape == nullptr || name == nullptr) return -1;
    return size_named(shape->dims, name);
}

// NULL marks both ends of the range, so a caller can list the names by counting i up from 0 until
// NULL comes back.
const char* mlfs_size_name(int i) {
    return i < 0 || i >= static_cast<int>(std::size(kSizeNames)) ? nullptr : kSizeNames[i].name;
}

const char* mlfs_shape_name(const mlfs_shape* shape) {
    return shape == nullptr ? "" : shape->desc.name.c_str();
}

// NULL is returned for an unknown name and also for "L1C" of a shape with one kind of record,
// which has no such file. The text lies inside the shape and is valid as long as the shape is.
const char* mlfs_shape_file(const mlfs_shape* shape, const char* which) {
    if (shape == nullptr || which == nullptr) return nullptr;
    if (std::strcmp(which, "L2") == 0) return shape->desc.file_L2.c_str();
    if (std::strcmp(which, "L1R") == 0) return shape->desc.file_L1R.c_str();
    if (std::strcmp(which, "L1C") == 0)
        return one_kind(shape->dims) ? nullptr : shape->desc.file_L1C.c_str();
    return nullptr;
}

// Returns the full number of terms in the row, however many were written. With 5 terms and a
// capacity of 3 it writes the first 3 and returns 5, so the caller can see that the row was cut.
// An empty row gives 0, and -1 is kept for bad arguments.
int mlfs_shape_design(const mlfs_shape* shape, const char* block, int row, int* terms,
                      int capacity) {
    // terms may be NULL when capacity is 0, which lets a caller ask for the length first and call
    // again with an array of that size.
    if (shape == nullptr || block == nullptr || row < 0 || capacity < 0 ||
        (terms == nullptr && capacity > 0))
        return -1;
    const Level2Design* design = std::strcmp(block, "R") == 0    ? &shape->desc.xbetaR
                                 : std::strcmp(block, "C") == 0  ? &shape->desc.xbetaC
                                 : std::strcmp(block, "Y2") == 0 ? &shape->desc.xbetaY
                                                                 : nullptr;
    // The row is compared with the number of rows of the chosen block, which differs between the
    // blocks; the test for a negative row above is what makes the cast to size_t valid.
    if (design == nullptr || static_cast<size_t>(row) >= design->size()) return -1;
    const std::vector<int>& cols = (*design)[static_cast<size_t>(row)];
    const int n = static_cast<int>(cols.size());
    for (int i = 0; i < n && i < capacity; ++i) terms[i] = cols[static_cast<size_t>(i)];
    return n;
}

mlfs_status mlfs_data_read(const mlfs_shape* shape, const char* file_L2, const char* file_L1R,
                           const char* file_L1C, int threads, mlfs_data** data,
                           mlfs_error** error) {
    // The third file may be left out only when the shape has no kind C. For a shape with two kinds
    // a NULL here is an error of the caller, found before any file is opened.
    if (shape == nullptr || file_L2 == nullptr || file_L1R == nullptr ||
        (file_L1C == nullptr && !one_kind(shape->dims)) || data == nullptr)
        return null_argument(error, "the shape, a file name or data");
    if (file_L1C == nullptr) file_L1C = "";
    *data = nullptr;
    // This allocation stands outside guarded, so it uses the form of new that returns NULL, and
    // the next line turns that into a status.
    auto d = std::unique_ptr<mlfs_data>(new (std::nothrow) mlfs_data{shape, {}, {}});
    if (!d) return fail_with(error, MLFS_ERROR_MEMORY, "\nOut of memory!\n");
    // Set before the store is filled: the rows' places in the input have to be recorded while they
    // are read, so that mlfs_fit_units and mlfs_fit_residuals can later answer in the caller's
    // order.
    d->store.keep_input_positions = true;
    const mlfs_status s = guarded(error, MLFS_ERROR_INPUT, [&] {
        read_units(d->store, shape->dims, file_L2, file_L1R, file_L1C, threads);
        check_observed_outcomes(shape->dims, d->store, file_L2, file_L1R, file_L1C);
    });
    // Ownership passes to the caller only on success. After a failure the unique_ptr deletes the
    // partly filled store and *data stays NULL.
    if (s == MLFS_OK) *data = d.release();
    return s;
}

mlfs_status mlfs_data_from_tables(const mlfs_shape* shape, const mlfs_table* units,
                                  const mlfs_table* records_R, const mlfs_table* records_C,
                                  mlfs_data** data, mlfs_error** error) {
    if (shape == nullptr || units == nullptr || data == nullptr)
        return null_argument(error, "the shape, the units or data");
    *data = nullptr;
    // The three tables are walked beside their names, so that the message names the table at
    // fault. A NULL table of records is allowed and counts as having no rows; only the units are
    // required.
    const mlfs_table* tables[] = {units, records_R, records_C};
    const char* table_names[] = {kUnits, kRecordsR, kRecordsC};
    // A negative count is a wrong argument, not wrong input, so it is refused here with the status
    // ARGUMENT, before the steps inside guarded that would report INPUT.
    for (int t = 0; t < 3; ++t)
        if (tables[t] != nullptr && tables[t]->n < 0)
            return fail_with(error, MLFS_ERROR_ARGUMENT,
                             format_message("the table of %s has n = %d: its count of rows must be "
                                            "0 or more", table_names[t], tables[t]->n));
    auto d = std::unique_ptr<mlfs_data>(new (std::nothrow) mlfs_data{shape, {}, {}});
    if (!d) return fail_with(error, MLFS_ERROR_MEMORY, "\nOut of memory!\n");
    const RuntimeDims& dm = shape->dims;
    const Level2Arrays l2{units->n, units->id, units->y, units->w};
    d->store.keep_input_positions = true;
    const mlfs_status s = guarded(error, MLFS_ERROR_INPUT, [&] {
        // A kind-C table without rows is let through for a shape with one kind of record, so a
        // caller may always fill in three tables. Only actual rows are an error.
        if (one_kind(dm) && records_C != nullptr && records_C->n > 0)
            fail(FaultKind::input,
                 format_message("\nThe kind-C records has %d row%s, but the shape has one kind of "
                                "record (nYC is 0): give no kind-C table!\n",
                                records_C->n, records_C->n == 1 ? "" : "s"));
        // The widths are compared before store_from_arrays because the arrays it is given carry no
        // widths. With w of 2 columns where nW2 is 3, it would have no way to notice that the rows
        // are shorter than the shape says.
        check_units_widths(dm, *units);
        check_records_widths(dm.R, records_R);
        if (!one_kind(dm)) check_records_widths(dm.C, records_C);
        store_from_arrays(d->store, dm, l2, level1(records_R),
                          one_kind(dm) ? Level1Arrays{} : level1(records_C));
        // The tables stand for the files in the message.
        check_observed_outcomes(dm, d->store, "the level-2 units", "the kind-R records",
                                "the kind-C records");
    });
    if (s == MLFS_OK) *data = d.release();
    return s;
}

// Stores the caller's column names for messages and labels. A fit forms its labels once, in its
// constructor, so names set after mlfs_fit_new do not change the labels of that fit, while the
// message of a failed first pass reads the names as they are at that moment.
mlfs_status mlfs_data_set_names(mlfs_data* data, const char* table, const char* array,
                                const char* const* names, int n, mlfs_error** error) {
    if (data == nullptr || table == nullptr || array == nullptr)
        return null_argument(error, "data, table or array");
    const RuntimeDims& dm = data->shape->dims;
    ColumnNames& to = data->names;
    const bool units = std::strcmp(table, "units") == 0;
    // -1 means neither "R" nor "C", which is right for the units table and an error for any other
    // name. It must not be used as an index, so the arrays below are indexed by kind only when
    // units is false.
    const int kind = std::strcmp(table, "R") == 0 ? 0 : std::strcmp(table, "C") == 0 ? 1 : -1;
    if (!units && (kind < 0 || (kind == 1 && one_kind(dm))))
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         one_kind(dm) ? "the table must be \"units\" or \"R\" (the shape has one kind of record)"
                                      : "the table must be \"units\", \"R\" or \"C\"");
    // For the units table this binds to kind R merely because a reference needs an object; the
    // counts of the units come from dm, not from k.
    const RuntimeKind& k = kind == 1 ? dm.C : dm.R;
    // The defaults describe "id": one name and no vector to put it in. The branches below replace
    // both for the other arrays, and for an unknown array they leave with an error.
    std::vector<std::string>* target = nullptr;  // none for the ID
    int count = 1;
    const std::string a = array;
    if (a == "y") {
        target = units ? &to.y2 : &to.y[kind];
        count = units ? dm.nY2 : k.nY;
    } else if (a == "w" && units) {
        target = &to.w;
        count = dm.nW2;
    } else if ((a == "z" || a == "d") && !units) {
        target = a == "z" ? &to.z[kind] : &to.d[kind];
        count = a == "z" ? k.nZ : k.nD;
    } else if (a != "id") {
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         units ? "the array of the units must be \"id\", \"y\" or \"w\""
                               : "the array of records must be \"id\", \"y\", \"z\" or \"d\"");
    }
    // All columns of an array are named at once. Two names for z of the R table with nZR equal to
    // 3 are refused, as the names would no longer match the columns by position. An array with no
    // columns takes n = 0, and then names may be NULL.
    if (n != count)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("%d names for %s of the %s table, which has %d column%s", n,
                                        array, table, count, count == 1 ? "" : "s"));
    if (n > 0 && names == nullptr) return null_argument(error, "names");
    for (int i = 0; i < n; ++i)
        if (names[i] == nullptr) return null_argument(error, format_message("name %d", i + 1).c_str());
    // The strings are copied into `given` first and moved into place afterwards, so running out of
    // memory during the copy leaves the earlier names as they were. given[0] exists for the ID
    // because n was checked to be 1.
    return guarded(error, MLFS_ERROR_MEMORY, [&] {
        std::vector<std::string> given(names, names + n);
        if (target == nullptr)
            to.id = given[0];
        else
            *target = std::move(given);
    });
}

void mlfs_data_free(mlfs_data* data) { delete data; }

// -1 marks a NULL argument or an unknown name, which keeps it apart from a count of 0.
int mlfs_data_count(const mlfs_data* data, const char* name) {
    if (data == nullptr || name == nullptr) return -1;
    if (std::strcmp(name, "J") == 0) return data->store.J;
    if (std::strcmp(name, "NR") == 0) return data->store.NR;
    if (std::strcmp(name, "NC") == 0) return data->store.NC;
    return -1;
}

// Checks the arguments and options, then builds the state of the fit and sets it at the caller's
// starting values. No pass is run here; mlfs_fit_step or mlfs_fit_run does that.
mlfs_status mlfs_fit_new(const mlfs_data* data, const double* v2, const double* alpha,
                         const double* sgRR, const double* sgCC, const mlfs_options* options,
                         mlfs_fit** fit, mlfs_error** error) {
    if (data == nullptr || v2 == nullptr || alpha == nullptr || fit == nullptr || sgRR == nullptr)
        return null_argument(error, "data, v2, alpha, sgRR or fit");
    const RuntimeDims& dims = data->shape->dims;
    // sgCC is needed only when the shape has outcomes of kind C. Without them the copy of sgCC
    // below runs over no elements, so a NULL is never followed.
    if (sgCC == nullptr && dims.C.nY > 0) return null_argument(error, "sgCC");
    *fit = nullptr;
    mlfs_options o = mlfs_default_options();
    if (options != nullptr) {
        // The caller's options cover the fields of its header's version;
        // the rest keep their defaults.
        if (!known_options_size(options->size))
            return unknown_size(error, "the options have", options->size, "its options have",
                                sizeof(mlfs_options), "them from mlfs_default_options()");
        // The size has just been found to be one of the known ones, none of them larger than o, so
        // the copy cannot run past its end. Copying before that test would let the caller's number
        // decide how much of the stack is overwritten.
        std::memcpy(&o, options, options->size);
    }
    // loop and se are read as ints until their range is known. Once they have passed, the later
    // comparisons of o.loop and o.se with the enum's names are well defined.
    const int loop = enum_value(o.loop);
    if (loop != MLFS_LOOP_SCORING && loop != MLFS_LOOP_SQUAREM && loop != MLFS_LOOP_NEWTON)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("the option loop must be MLFS_LOOP_SCORING (0), "
                                        "MLFS_LOOP_SQUAREM (1) or MLFS_LOOP_NEWTON (2), not %d", loop));
    const int se = enum_value(o.se);
    if (se != MLFS_SE_OPG && se != MLFS_SE_OBSERVED)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("the option se must be MLFS_SE_OPG (0) or MLFS_SE_OBSERVED "
                                        "(1), not %d", se));
    if (o.reml != 0 && o.reml != 1)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("the option reml must be 0 (ML) or 1 (REML), not %d", o.reml));
    if (o.reml == 1 && loop != MLFS_LOOP_NEWTON)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         "the option reml 1 needs the loop MLFS_LOOP_NEWTON (2): REML is maximised by the "
                         "Newton finish");
    // +Inf would end the fit before its first pass, with no estimates.
    if (!std::isfinite(o.tolerance) || o.tolerance < 0.0)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("the option tolerance must be a finite number, 0 or more "
                                        "(1e-6 by default), not %g", o.tolerance));
    // Zero has a meaning of its own in both options: threads 0 lets threads_for choose, and
    // max_passes 0 sets no limit, since mlfs_fit_run tests the limit only when it is positive.
    if (o.threads < 0 || o.threads > kMaxThreads || o.max_passes < 0)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("an option is out of range: threads must be 0 to %d, "
                                        "max_passes not negative",
                                        kMaxThreads));
    // Declared outside the lambda, so the fit outlives guarded and can be released to the caller
    // on success; after a fault it is deleted on return.
    std::unique_ptr<mlfs_fit> f;
    const mlfs_status s = guarded(error, MLFS_ERROR_INPUT, [&] {
        // The starting conditions are checked against the data first, before a fit is allocated,
        // and the faults found here can name the caller's columns.
        check_start(dims, data->store, data->names);
        f = std::make_unique<mlfs_fit>(data, o);
        FitState& st = f->fit;
        const Dims& dm = st.dm;
        st.reml = o.reml == 1;
        build_pattern_lists(st);
        // The parameter arrays have to exist before the starting values are written into them, and
        // the values have to be in place before start_loop takes over the state.
        allocate_parameters(st);
        ParameterSet& ps = st.ps;
        // Each square matrix lies in one block from its element [0][0], so a single index runs
        // over all of it: with d2 equal to 3, nine numbers are copied. The caller gives the full
        // matrix, not one triangle. alpha is a column instead, so its row index moves.
        for (int i = 0; i < dm.d2 * dm.d2; ++i) ps.v2[0][i] = v2[i];
        for (int k = 0; k < dm.nalpha; ++k) ps.alpha[k][0] = alpha[k];
        for (int i = 0; i < dm.R.nY * dm.R.nY; ++i) ps.sgRR[0][i] = sgRR[i];
        for (int i = 0; i < dm.C.nY * dm.C.nY; ++i) ps.sgCC[0][i] = sgCC[i];
        start_loop(st, threads_for(o, st));
    });
    if (s == MLFS_OK) *fit = f.release();
    return s;
}

void mlfs_fit_free(mlfs_fit* fit) { delete fit; }

// Runs one pass of scoring for a caller that keeps its own loop. The option max_passes plays no
// part here, and no results are formed: the estimates can be read between steps, while units,
// residuals and covariances still need mlfs_fit_run.
mlfs_status mlfs_fit_step(mlfs_fit* fit, int* more, mlfs_error** error) {
    if (fit == nullptr) return null_argument(error, "fit");
    if (fit->read) return read_fit_refuses(*fit, error, "run passes", "to run them");
    if (fit->fit.reml)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         "mlfs_fit_step runs a pass of ML scoring; a REML fit (the option reml 1) runs with "
                         "mlfs_fit_run");
    fit->finished = false;
    const mlfs_status s = guarded(error, MLFS_ERROR_NUMERIC,
                                  [&] { pass_in_user_terms(*fit, [&] { fit_pass(fit->fit); }); });
    // *more is 1 only if the pass succeeded and the log likelihood still rises by the measure of
    // the tolerance, so a loop on it also ends at a failure. The refusals above return without
    // writing it.
    if (more != nullptr) *more = s == MLFS_OK && rising(fit->fit, fit->options.tolerance) ? 1 : 0;
    return s;
}

mlfs_status mlfs_fit_run(mlfs_fit* fit, mlfs_progress progress, void* user, mlfs_error** error) {
    if (fit == nullptr) return null_argument(error, "fit");
    if (fit->read) return read_fit_refuses(*fit, error, "run passes", "to run them");
    fit->finished = false;
    FitState& st = fit->fit;
    const mlfs_options& o = fit->options;
    // The callback or the pass limit ends the loop from inside its pass map
    // or its Newton hook; the results are formed at the last pass all the
    // same, and a stop that the callback asked for is the run's status.
    std::optional<Fault> stopped;
    // An exception is the way out because the callback is called deep inside run_loop. The handler
    // around run_loop catches this kind and goes on to form the results.
    auto stop_asked = [&] {
        fail(FaultKind::stopped, format_message("the fit was stopped after pass %d", st.iter));
    };
    // One pass, then the callback and the pass limit.
    auto pass = [&](bool fatal) {
        // fit_pass returns its answer inside the inner lambda, so it is carried out through this
        // variable; run_loop needs it as the result of the pass.
        bool done = false;
        pass_in_user_terms(*fit, [&] { done = fit_pass(st, fatal); });
        // The callback comes before the pass limit, so the last pass allowed is reported as well.
        // With max_passes 20, the 20th pass is finished and reported before the fit ends. A stop
        // asked for at that very pass wins, and the run then returns STOPPED and not OK.
        if (progress != nullptr && progress(user, st.iter, st.ps.newlogl, st.ps.newlogl - st.ps.logl) != 0)
            stop_asked();
        if (o.max_passes > 0 && st.iter >= o.max_passes) fail(FaultKind::pass_limit, "");
        return done;
    };
    // A Newton iteration reports as a pass does, under its number.
    auto newton_step = [&] {
        // The hook is called before st.iter counts the iteration, so the number is one ahead: with
        // st.iter at 7 it is reported, and held against max_passes, as 8.
        const int k = st.iter + 1;
        if (progress != nullptr && progress(user, k, st.ps.newlogl, st.ps.newlogl - st.ps.logl) != 0)
            stop_asked();
        if (o.max_passes > 0 && k >= o.max_passes) fail(FaultKind::pass_limit, "");
    };
    // mlfs_fit_new has let only three values through, so the last branch can only be
    // MLFS_LOOP_SCORING.
    const FitLoop loop = o.loop == MLFS_LOOP_NEWTON    ? FitLoop::newton
                         : o.loop == MLFS_LOOP_SQUAREM ? FitLoop::squarem
                                                       : FitLoop::scoring;
    mlfs_status s = guarded(error, MLFS_ERROR_NUMERIC, [&] {
        try {
            // run_loop reports its progress as text through this function; the library prints
            // nothing, so the text is dropped.
            const Say quiet = [](const std::string&) {};
            const LoopCounts counts = run_loop(st, loop, pass, quiet, newton_step, o.tolerance);
            fit->newton = counts.newton;
            fit->accel = counts.accel;
        } catch (const Fault& e) {
            // Only the two ways of ending early are held back here. Any other fault goes on to
            // guarded, skips the results below and leaves the fit unfinished.
            if (e.kind != FaultKind::stopped && e.kind != FaultKind::pass_limit) throw;
            // The stop is remembered, not returned at once, because the results still have to be
            // formed at the last pass. The pass limit leaves no trace here and so ends as an
            // ordinary success.
            if (e.kind == FaultKind::stopped) stopped = e;
        }
        form_fit_results(st, o.se == MLFS_SE_OBSERVED, fit->results);
        fit->finished = true;
    });
    // A stop is reported only if the results were formed. If forming them failed, that fault has
    // already been written to *error and its status stands. After a STOPPED status the fit counts
    // as finished, so its results can be read.
    if (s == MLFS_OK && stopped) s = fail_with(error, status_of(stopped->kind), stopped->message);
    return s;
}

// Does not ask whether the fit is finished: after mlfs_fit_new or between steps it gives the
// values the state holds at that time. Each array is optional and must have room for its full
// block, d2 * d2 numbers for v2.
mlfs_status mlfs_fit_estimates(const mlfs_fit* fit, double* alpha, double* v2, double* sgRR,
                               double* sgCC, mlfs_error** error) {
    if (fit == nullptr) return null_argument(error, "fit");
    if (fit->read) return read_fit_estimates(*fit->read, alpha, v2, sgRR, sgCC);
    const FitState& st = fit->fit;
    const Dims& dm = st.dm;
    if (alpha != nullptr)
        for (int k = 0; k < dm.nalpha; ++k) alpha[k] = st.ps.alpha[k][0];
    if (v2 != nullptr)
        for (int i = 0; i < dm.d2 * dm.d2; ++i) v2[i] = st.ps.v2[0][i];
    if (sgRR != nullptr)
        for (int i = 0; i < dm.R.nY * dm.R.nY; ++i) sgRR[i] = st.ps.sgRR[0][i];
    if (sgCC != nullptr)
        for (int i = 0; i < dm.C.nY * dm.C.nY; ++i) sgCC[i] = st.ps.sgCC[0][i];
    return MLFS_OK;
}

double mlfs_fit_loglik(const mlfs_fit* fit) {
    if (fit != nullptr && fit->read) return fit->read->files.report.newlogl;
    return fit == nullptr ? 0.0 : fit->fit.ps.newlogl;
}
// The change made by the last pass: a log likelihood of -1234.5 after -1236.0 gives 1.5. A NULL
// fit gives 0.0, which cannot be told apart from a fit that has stopped rising.
double mlfs_fit_rise(const mlfs_fit* fit) {
    if (fit != nullptr && fit->read) return fit->read->files.report.diff;
    return fit == nullptr ? 0.0 : fit->fit.ps.newlogl - fit->fit.ps.logl;
}
int mlfs_fit_passes(const mlfs_fit* fit) {
    if (fit != nullptr && fit->read) return fit->read->files.passes;
    return fit == nullptr ? 0 : fit->fit.iter;
}
int mlfs_fit_newton_iterations(const mlfs_fit* fit) {
    if (fit != nullptr && fit->read) return fit->read->loop.iterations;
    return fit == nullptr ? 0 : fit->newton.iterations;
}
int mlfs_fit_reml(const mlfs_fit* fit) {
    if (fit == nullptr) return 0;
    if (fit->read) return fit->read->loop.reml ? 1 : 0;
    return fit->fit.reml ? 1 : 0;
}
int mlfs_fit_v2_rank(const mlfs_fit* fit) {
    if (fit == nullptr) return 0;
    if (fit->read) return fit->read->v2_rank;
    // Before the results exist the full order d2 is returned, so a rank below d2 means something
    // only after a run.
    if (!fit->finished) return fit->fit.dm.d2;
    // The rule of cluster/cholesky_scale.h at the estimates, for any loop: the
    // Newton finish's rank line, and the rank at which no covariance is formed.
    const std::vector<double> theta = estimates_theta(fit->fit.dm, fit->fit.ps);
    // theta holds the fixed effects first and the elements of v2 after them, so the pointer skips
    // nalpha entries: with nalpha 4, v2 starts at theta[4]. The rank is worked out afresh at each
    // call and not stored.
    return covariance_rank(theta.data() + fit->fit.dm.nalpha, fit->fit.dm.d2);
}
double mlfs_fit_projected_gradient(const mlfs_fit* fit) {
    if (fit != nullptr && fit->read) return fit->read->loop.gradient;
    return fit == nullptr ? 0.0 : fit->newton.projected_gradient;
}

// S2I must have room for npar * npar numbers. It is not tied to `finished`, so during a fit it
// shows the matrix of the current state.
mlfs_status mlfs_fit_S2I(const mlfs_fit* fit, double* S2I, mlfs_error** error) {
    if (fit == nullptr || S2I == nullptr) return null_argument(error, "fit or S2I");
    if (fit->read) {
        std::copy(fit->read->files.S2I.begin(), fit->read->files.S2I.end(), S2I);
        return MLFS_OK;
    }
    const int n = fit->fit.dm.npar;
    for (int i = 0; i < n * n; ++i) S2I[i] = fit->fit.ps.S2I[0][i];
    return MLFS_OK;
}

mlfs_status mlfs_fit_covariances(const mlfs_fit* fit, double* observed, double* robust,
                                 mlfs_error** error) {
    if (fit == nullptr) return null_argument(error, "fit");
    if (fit->read) return read_fit_covariances(*fit->read, observed, robust, error);
    // Both conditions are needed: a run with another se option finishes without forming these
    // matrices.
    if (!fit->finished || fit->options.se != MLFS_SE_OBSERVED)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         "the covariances are formed by mlfs_fit_run with se MLFS_SE_OBSERVED");
    const FitResults& r = fit->results;
    // A failure to form the covariances does not fail the run. It is kept with the results and
    // comes out only here, with the status of its own kind, so the estimates, units and residuals
    // stay available.
    if (r.se_failure)
        return fail_with(error, status_of(r.se_failure->kind), r.se_failure->message);
    if (observed != nullptr) std::copy(r.observed.begin(), r.observed.end(), observed);
    if (robust != nullptr) std::copy(r.robust.begin(), r.robust.end(), robust);
    return MLFS_OK;
}

mlfs_status mlfs_fit_fixed_covariance(const mlfs_fit* fit, double* out, mlfs_error** error) {
    if (fit == nullptr || out == nullptr) return null_argument(error, "fit or out");
    if (fit->read)
        return read_fit_refuses(*fit, error, "form the covariance of the fixed effects at the estimated covariances",
                                "to form it");
    if (!fit->finished)
        return fail_with(error, MLFS_ERROR_ARGUMENT, "the covariance of the fixed effects is formed after mlfs_fit_run");
    return guarded(error, MLFS_ERROR_NUMERIC, [&] {
        // The matrix is formed in a vector of its own and copied at the end, so a numeric fault
        // leaves the caller's array as it was. Any se option will do here, as the state and
        // results of the run are all that is handed over.
        std::vector<double> v;
        fit_fixed_covariance(fit->fit, fit->results, v);
        std::copy(v.begin(), v.end(), out);
    });
}

mlfs_status mlfs_fit_units(const mlfs_fit* fit, int* id, double* uhat, double* Vu,
                           mlfs_error** error) {
    if (fit == nullptr) return null_argument(error, "fit");
    if (fit->read) return read_fit_units(*fit->read, id, uhat, Vu, error);
    if (!fit->finished) return fail_with(error, MLFS_ERROR_ARGUMENT, "the units' results are formed by mlfs_fit_run");
    // The results follow the order of the store, so they are put back into the order of the
    // caller's input before they leave.
    units_in_input_order(fit->fit, fit->results, id, uhat, Vu);
    return MLFS_OK;
}

mlfs_status mlfs_fit_residuals(const mlfs_fit* fit, double* residuals_R, double* residuals_C,
                               mlfs_error** error) {
    if (fit == nullptr) return null_argument(error, "fit");
    if (fit->read) {
        // The two kinds are copied one after the other, and a fault with the first ends the call
        // before the second is touched.
        const mlfs_status s = read_fit_records(*fit->read, "R", nullptr, nullptr, residuals_R, error);
        if (s != MLFS_OK) return s;
        return read_fit_records(*fit->read, "C", nullptr, nullptr, residuals_C, error);
    }
    if (!fit->finished) return fail_with(error, MLFS_ERROR_ARGUMENT, "the residuals are formed by mlfs_fit_run");
    residuals_in_input_order(fit->fit, fit->results, residuals_R, residuals_C);
    return MLFS_OK;
}

mlfs_status mlfs_fit_impute(mlfs_fit* fit, int m, uint64_t seed, mlfs_impute_method method,
                            double* theta, double* y2, double* y_R, double* y_C,
                            mlfs_error** error) {
    if (fit == nullptr) return null_argument(error, "fit");
    if (fit->read) return read_fit_refuses(*fit, error, "impute", "to impute");
    if (!fit->finished) return fail_with(error, MLFS_ERROR_ARGUMENT, "imputations follow mlfs_fit_run");
    // The lower bound also protects the cast to uint32_t further down, where -1 would turn into
    // 4294967295.
    if (m < 1) return fail_with(error, MLFS_ERROR_ARGUMENT, "the imputation's number m must be 1 or more");
    const int how = enum_value(method);
    if (how != MLFS_IMPUTE_PROPER && how != MLFS_IMPUTE_FIXED)
        return fail_with(error, MLFS_ERROR_ARGUMENT, "the method must be MLFS_IMPUTE_PROPER or MLFS_IMPUTE_FIXED");
    // The fit is not const here because its imputation_cov is handed over to be used in the draws.
    // Each call makes the one imputation with the number m, from the seed given, so several are
    // had by calling again with other values of m.
    return guarded(error, MLFS_ERROR_NUMERIC, [&] {
        impute_fit(fit->fit, fit->results, fit->options.se == MLFS_SE_OBSERVED, fit->imputation_cov,
                   how == MLFS_IMPUTE_PROPER ? ImputeMethod::proper : ImputeMethod::fixed, seed,
                   static_cast<uint32_t>(m), theta, y2, y_R, y_C);
    });
}

// ---- The units' columns of a model matrix; the means of records.

mlfs_status mlfs_unit_varies(int n, int p, const double* X, const int* unit, int units,
                             int* varies, mlfs_error** error) {
    // Without rows there is nothing to assign to a unit, so units may then be 0. The NULL checks
    // below follow the same idea: an array is required only when the counts say that something in
    // it is read or written.
    if (n < 0 || p < 0 || (n > 0 && units < 1))
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("n = %d, p = %d and units = %d: n and p must be 0 or "
                                        "more, and units 1 or more when there are rows",
                                        n, p, units));
    if ((n > 0 && p > 0 && X == nullptr) || (n > 0 && unit == nullptr) ||
        (p > 0 && varies == nullptr))
        return null_argument(error, "X, unit or varies");
    // The codes have to lie within 0 to units - 1 before unit_varies works with them. With units
    // equal to 3, a code 3 at index 4 is reported as "row 5 has the unit code 3", since the
    // message counts rows from 1, and the highest code allowed is given as 2.
    const int bad = first_bad_unit(n, unit, units);
    if (bad >= 0)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("row %d has the unit code %d: the codes run from 0 to "
                                        "units - 1 (%d)", bad + 1, unit[bad], units - 1));
    return guarded(error, MLFS_ERROR_MEMORY, [&] { unit_varies(n, p, X, unit, units, varies); });
}

mlfs_status mlfs_fit_predict(const mlfs_fit* fit, const char* kind, const mlfs_table* records,
                             const double* offset, const mlfs_table* units, int level,
                             double* out, mlfs_error** error) {
    if (fit == nullptr || kind == nullptr || records == nullptr)
        return null_argument(error, "fit, kind or records");
    const RuntimeDims& dm = fit->fit.dm;
    const bool R = std::strcmp(kind, "R") == 0;
    if (!R && (std::strcmp(kind, "C") != 0 || one_kind(dm)))
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         one_kind(dm) ? "the kind of record must be \"R\" (the shape has one kind of record)"
                                      : "the kind of record must be \"R\" or \"C\"");
    if (level != 0 && level != 1)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("the level is %d: it must be 0 (the fixed part) or 1 "
                                        "(with the units' deviations)", level));
    const char* table = R ? kRecordsR : kRecordsC;
    // Both counts are tested before any array is looked at. If both are negative, the message
    // speaks of the records.
    if (records->n < 0 || (units != nullptr && units->n < 0))
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("the table of %s has n = %d: its count of rows must be 0 "
                                        "or more", records->n < 0 ? table : kUnits,
                                        records->n < 0 ? records->n : units->n));
    // An empty table of records writes nothing, so out may then be NULL.
    if (records->n > 0 && out == nullptr) return null_argument(error, "out");
    if (!fit->read && !fit->finished)
        return fail_with(error, MLFS_ERROR_ARGUMENT, "the means of records follow mlfs_fit_run");
    // The covariates w of the units enter the mean at level 0 as well, so a read fit needs the
    // table of units at either level.
    if (units == nullptr && fit->read)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         "this fit was read from the run in " + fit->read->dir +
                             ", which holds no data: give the units the records name (their "
                             "IDs and covariates w) to have their means");
    return guarded(error, MLFS_ERROR_INPUT, [&] {
        // y is not read: its width is not checked.
        const RuntimeKind& k = R ? dm.R : dm.C;
        if (records->n > 0) {
            check_width(table, "z", records->nz, "nz", k.nZ, R ? "nZR" : "nZC");
            check_width(table, "d", records->nd, "nd", k.nD, R ? "nDR" : "nDC");
        }
        if (units != nullptr && units->n > 0) check_width(kUnits, "w", units->nw, "nw", dm.nW2, "nW2");
        // A table of units replaces the fit's own units altogether; the two are not merged. It
        // brings only IDs and covariates: at level 1 the deviations still come from the fit,
        // through fit_means.
        const MeanUnits mu = units != nullptr
                                 ? units_of_table(dm.p2, units->n, units->id, units->w, kUnits)
                                 : units_of_store(dm.p2, fit->fit.store, "fit's level-2 units");
        fit_means(*fit, R, *records, offset, mu, level, out);
    });
}

// ---- A fit read from a run folder; the numbers of a data file.

mlfs_status mlfs_fit_read(const mlfs_shape* shape, const char* dir, const char* console,
                          mlfs_fit** fit, mlfs_error** error) {
    if (shape == nullptr || dir == nullptr || fit == nullptr)
        return null_argument(error, "the shape, dir or fit");
    *fit = nullptr;
    std::unique_ptr<mlfs_fit> f;
    const mlfs_status s = guarded(error, MLFS_ERROR_INPUT, [&] {
        // The answers of the run are read in full before the fit is made. The fit then takes them
        // over and keeps them to its end, and their presence is what marks it as a read fit
        // everywhere else.
        auto run = std::make_unique<ReadRun>(read_run(shape->dims, shape->desc.name, dir, console));
        f = std::make_unique<mlfs_fit>(shape, std::move(run));
    });
    if (s == MLFS_OK) *fit = f.release();
    return s;
}

int mlfs_fit_is_read(const mlfs_fit* fit) { return fit != nullptr && fit->read ? 1 : 0; }

int mlfs_fit_count(const mlfs_fit* fit, const char* name) {
    if (fit == nullptr || name == nullptr) return -1;
    int J, NR, NC, n1Rval, n1Cval, n2val, maxn1R, maxn1C;
    if (fit->read) {
        const ReportHead& h = fit->read->files.report;
        J = h.J, NR = h.NR, NC = h.NC, n1Rval = h.n1Rval, n1Cval = h.n1Cval, n2val = h.n2val,
        maxn1R = h.maxn1R, maxn1C = h.maxn1C;
    } else {
        // The counts are taken from the store anew at each call and then one of them is returned.
        // A caller that needs them many times does better to keep them.
        const UnitCounts c = count_units(fit->fit.store);
        J = c.J, NR = c.NR, NC = c.NC, n1Rval = c.n1Rval, n1Cval = c.n1Cval, n2val = c.n2val,
        maxn1R = c.maxn1R, maxn1C = c.maxn1C;
    }
    // Both sources end up in one table of names, so a fit of data and a read fit accept the same
    // ones; an unknown name gives -1.
    const std::pair<const char*, int> counts[] = {{"J", J},           {"NR", NR},         {"NC", NC},
                                                  {"n1Rval", n1Rval}, {"n1Cval", n1Cval}, {"n2val", n2val},
                                                  {"maxn1R", maxn1R}, {"maxn1C", maxn1C}};
    for (const auto& c : counts)
        if (std::strcmp(name, c.first) == 0) return c.second;
    return -1;
}

int mlfs_fit_cycles(const mlfs_fit* fit, int* fallbacks) {
    // -1 stands for "no such count": a NULL or unfinished fit, or one whose loop was plain
    // scoring. A loop that had cycles but never fell back gives 0 fallbacks instead.
    int cycles = -1, fell = -1;
    if (fit != nullptr && fit->read) {
        cycles = fit->read->loop.cycles, fell = fit->read->loop.fallbacks;
    } else if (fit != nullptr && fit->finished) {
        // Each loop keeps its counts in its own place: the Newton loop in the `warm` part of its
        // counts, SQUAREM in accel.
        if (fit->options.loop == MLFS_LOOP_NEWTON)
            cycles = fit->newton.warm.cycles, fell = fit->newton.warm.fallbacks;
        else if (fit->options.loop == MLFS_LOOP_SQUAREM)
            cycles = fit->accel.cycles, fell = fit->accel.fallbacks;
    }
    if (fallbacks != nullptr) *fallbacks = fell;
    return cycles;
}

mlfs_status mlfs_fit_records(const mlfs_fit* fit, const char* kind, int* id, double* y,
                             double* residuals, mlfs_error** error) {
    if (fit == nullptr || kind == nullptr) return null_argument(error, "fit or kind");
    // The opposite of the other accessors: here a fit of data is the one refused, and the message
    // sends the caller to mlfs_fit_residuals.
    if (!fit->read)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         "mlfs_fit_records answers a fit read from a run folder; this fit's "
                         "residuals of every record in input order are mlfs_fit_residuals");
    return read_fit_records(*fit->read, kind, id, y, residuals, error);
}

mlfs_status mlfs_read_numbers(const char* path, double** numbers, size_t* count, mlfs_error** error) {
    if (path == nullptr || numbers == nullptr || count == nullptr)
        return null_argument(error, "path, numbers or count");
    *numbers = nullptr;
    *count = 0;
    return guarded(error, MLFS_ERROR_INPUT, [&] {
        const std::vector<double> x = read_number_file(path);
        // A file without numbers is not an error: the status is OK, and the outputs keep the NULL
        // and 0 set above.
        if (x.empty()) return;
        // Allocated with new[], so the caller must return it through mlfs_numbers_free, whose
        // delete[] matches it; free() would not. The pointer and the count are set only after the
        // copy, so the two always agree.
        double* out = new double[x.size()];
        std::copy(x.begin(), x.end(), out);
        *numbers = out;
        *count = x.size();
    });
}

void mlfs_numbers_free(double* numbers) { delete[] numbers; }

// ---- Boundary check: update/boundary_check.h on the caller's arrays.

// The largest order of v2 a description allows: every count at its limit.
constexpr int kLargestD2 =
    model_sizes(ModelCounts{kMaxW2, kMaxZ, kMaxD, kMaxZ, kMaxD, kMaxY, kMaxY, kMaxY}, 0, 0, 0).d2;

mlfs_status mlfs_boundary_check(int d2, const double* v2, int npar, int nalpha, const double* V,
                                mlfs_boundary* out, int* nonpositive, mlfs_error** error) {
    if (v2 == nullptr || V == nullptr || out == nullptr)
        return null_argument(error, "v2, V or out");
    // The size is tested before anything is written, because the result is assigned as a whole
    // struct. A caller with a shorter one would have the memory behind it overwritten.
    if (!known_boundary_size(out->size))
        return unknown_size(error, "the boundary result has", out->size, "its mlfs_boundary has",
                            sizeof(mlfs_boundary), "it from mlfs_boundary_init()");
    // Bounding d2 first keeps distinct_elements(d2) below to orders that a description can have.
    if (d2 < 1 || d2 > kLargestD2)
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("d2 is %d: the order of v2 runs from 1 to %d", d2,
                                        kLargestD2));
    // npar - nalpha rather than nalpha + nv2: no int overflow for any nalpha.
    if (nalpha < 0 || nalpha > npar || npar - nalpha < distinct_elements(d2))
        return fail_with(error, MLFS_ERROR_ARGUMENT,
                         format_message("npar %d and nalpha %d do not hold the %d distinct "
                                        "elements of v2 after alpha: npar must be at least "
                                        "nalpha + d2 (d2 + 1) / 2",
                                        npar, nalpha, distinct_elements(d2)));
    return guarded(error, MLFS_ERROR_NUMERIC, [&] {
        const FitBoundary b = fit_boundary(v2, d2, V, npar, nalpha);
        // The new struct is built in full before it is assigned, so the out->size in it is still
        // the caller's and is kept. Its values are given by position and must follow the order of
        // the members in the header.
        const CovarianceBoundary& c = b.v2;
        *out = mlfs_boundary{out->size, c.flag(), c.nonpositive_variance, c.ratio_flag, c.correlation_flag,
                             c.eigen_se_flag, c.min_eigen, c.max_eigen, c.eigen_ratio,
                             c.min_eigen_se, c.max_abs_cor, c.max_cor_i, c.max_cor_j,
                             static_cast<int>(b.nonpositive.size())};
        // The number of entries is the last member of *out, and no capacity is passed in. A caller
        // can call first with nonpositive NULL to learn the count, then again with an array that
        // holds it.
        if (nonpositive != nullptr)
            std::copy(b.nonpositive.begin(), b.nonpositive.end(), nonpositive);
    });
}

double mlfs_z975(void) { return z_975; }

}  // extern "C"

// ---- Labels: profile/parameter_labels.h, kept by the shape and the fit.

namespace {

// Label i of a shape or a fit (NULL for a NULL handle or i out of range).
template <class H>
const ParamLabel* label_at(const H* h, int i) {
    // One template serves both handles because mlfs_shape and mlfs_fit each have a member called
    // labels. The negative test must come before the cast, which would make a huge index of -1.
    if (h == nullptr || i < 0 || static_cast<size_t>(i) >= h->labels.param.size()) return nullptr;
    return &h->labels.param[static_cast<size_t>(i)];
}
template <class H>
const char* name_at(const H* h, int i) {
    const ParamLabel* p = label_at(h, i);
    return p == nullptr ? nullptr : p->name.c_str();
}
template <class H>
const char* block_at(const H* h, int i) {
    const ParamLabel* p = label_at(h, i);
    return p == nullptr ? nullptr : p->block.c_str();
}
template <class H>
const char* v2_row_at(const H* h, int i) {
    // v2_row is a list of its own with its own length, so i is held against that and not against
    // the number of parameters.
    if (h == nullptr || i < 0 || static_cast<size_t>(i) >= h->labels.v2_row.size()) return nullptr;
    return h->labels.v2_row[static_cast<size_t>(i)].c_str();
}

}  // namespace

extern "C" {

// The six functions below return text that belongs to the handle and ends with it. For a fit of
// data the labels carry the caller's column names; a shape and a read fit give the generic ones.
// Counting i up from 0 until NULL comes back lists them all.
const char* mlfs_fit_label(const mlfs_fit* fit, int i) { return name_at(fit, i); }
const char* mlfs_fit_label_block(const mlfs_fit* fit, int i) { return block_at(fit, i); }
const char* mlfs_fit_v2_row(const mlfs_fit* fit, int i) { return v2_row_at(fit, i); }
const char* mlfs_shape_label(const mlfs_shape* shape, int i) { return name_at(shape, i); }
const char* mlfs_shape_label_block(const mlfs_shape* shape, int i) { return block_at(shape, i); }
const char* mlfs_shape_v2_row(const mlfs_shape* shape, int i) { return v2_row_at(shape, i); }

}  // extern "C"
