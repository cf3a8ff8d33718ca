// The package's entry points into the estimator's C interface
// (include/mlfs/mlfs.h), one for each function of it that R needs; what
// to ask for and in what order is R's (library_fit.R). Only the
// interface's plain handles live in these frames, so that an R error,
// which unwinds by longjmp, leaves no C++ object behind: a fit's handles
// belong to its external pointer, which R's finalizer frees, and every
// fault of the library becomes an R error with its message.
// R names without their Rf_ prefix would clash with the C++ code.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>

#include "mlfs/mlfs.h"

namespace {

// The message of a fault, kept past the error's release (R's error buffer
// is of this size too).
char message[8192];

[[noreturn]] void stop(mlfs_error* error) {
    const char* text = error != nullptr ? mlfs_error_message(error) : "unknown fault";
    while (*text == '\n') ++text;
    std::snprintf(message, sizeof message, "%s", text);
    size_t n = std::strlen(message);
    while (n > 0 && message[n - 1] == '\n') message[--n] = '\0';
    const bool stopped = error != nullptr && mlfs_error_status(error) == MLFS_ERROR_STOPPED;
    mlfs_error_free(error);
    if (stopped) Rf_errorcall(R_NilValue, "the fit was interrupted");
    Rf_errorcall(R_NilValue, "%s", message);
}

// What a fit's external pointer holds: the fit and what it was made of,
// and the process that made it.
struct Held {
    mlfs_shape* shape = nullptr;
    mlfs_data* data = nullptr;
    mlfs_fit* fit = nullptr;
    pid_t pid = 0;
};

void finalize(SEXP handle) {
    Held* h = static_cast<Held*>(R_ExternalPtrAddr(handle));
    if (h == nullptr) return;
    R_ClearExternalPtr(handle);
    if (h->pid != getpid()) return;  // a forked child's copy: the parent's to free
    mlfs_fit_free(h->fit);
    mlfs_data_free(h->data);
    mlfs_shape_free(h->shape);
    delete h;
}

// The finished or unfinished fit of a handle; an R error for a handle of
// another session or process.
Held& held_of(SEXP handle) {
    Held* h = TYPEOF(handle) == EXTPTRSXP ? static_cast<Held*>(R_ExternalPtrAddr(handle)) : nullptr;
    if (h == nullptr || h->fit == nullptr)
        Rf_errorcall(R_NilValue, "the library's fit is not in this R session: fit the model again");
    if (h->pid != getpid())
        Rf_errorcall(R_NilValue, "the library's fit belongs to the R process that made it");
    return *h;
}

R_xlen_t size(const Held& h, const char* key) {
    return static_cast<R_xlen_t>(mlfs_shape_size(h.shape, key));
}

SEXP element(SEXP list, const char* name) {
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    for (R_xlen_t i = 0; i < Rf_xlength(list); ++i)
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(list, i);
    return R_NilValue;
}

const double* doubles(SEXP list, const char* name) {
    SEXP x = element(list, name);
    return Rf_isNull(x) || Rf_xlength(x) == 0 ? nullptr : REAL(x);
}

int count(SEXP list, const char* name) { return Rf_asInteger(element(list, name)); }

// The library's options from list(threads, accelerate, max_passes,
// observed, reml): the one place that knows mlfs_options (reml left out: ML).
mlfs_options options_of(SEXP options) {
    mlfs_options o = mlfs_default_options();
    o.threads = count(options, "threads");
    o.loop = static_cast<mlfs_loop>(count(options, "accelerate"));
    o.max_passes = count(options, "max_passes");
    o.se = count(options, "observed") != 0 ? MLFS_SE_OBSERVED : o.se;
    if (!Rf_isNull(element(options, "reml"))) o.reml = count(options, "reml");
    return o;
}

// A table from list(n, id, y, w, z, d, ny, nw, nz, nd), its matrices row by row.
mlfs_table table(SEXP t) {
    mlfs_table out{};
    out.n = count(t, "n");
    SEXP id = element(t, "id");
    out.id = Rf_isNull(id) || Rf_xlength(id) == 0 ? nullptr : INTEGER(id);
    out.y = doubles(t, "y");
    out.w = doubles(t, "w");
    out.z = doubles(t, "z");
    out.d = doubles(t, "d");
    out.ny = count(t, "ny");
    out.nw = count(t, "nw");
    out.nz = count(t, "nz");
    out.nd = count(t, "nd");
    return out;
}

// The column names a table carries (names = list(id, y, w, z, d), each a
// character vector or NULL), given to the library for its messages; false
// with *error set when it refuses them. The array of pointers is R's, so
// that an R error leaves nothing behind.
bool give_names(mlfs_data* data, const char* table, SEXP t, mlfs_error** error) {
    SEXP names = element(t, "names");
    if (Rf_isNull(names)) return true;
    const char* arrays[] = {"id", "y", "w", "z", "d"};
    for (const char* a : arrays) {
        SEXP v = element(names, a);
        if (!Rf_isString(v) || Rf_xlength(v) == 0) continue;
        const int n = std::strcmp(a, "id") == 0 ? 1 : static_cast<int>(Rf_xlength(v));
        const char** p = reinterpret_cast<const char**>(R_alloc(static_cast<size_t>(n), sizeof(char*)));
        for (int i = 0; i < n; ++i) p[i] = CHAR(STRING_ELT(v, i));
        if (mlfs_data_set_names(data, table, a, p, n, error) != MLFS_OK) return false;
    }
    return true;
}

// Between passes: a line of progress, and whether the user has interrupted.
struct Progress {
    bool quiet;
    bool in_place;  // on a terminal: one line, written over at each pass
};

void check_interrupt(void*) { R_CheckUserInterrupt(); }

int on_pass(void* user, int pass, double loglik, double rise) {
    const Progress* p = static_cast<const Progress*>(user);
    if (!p->quiet)
        REprintf(p->in_place ? "\rpass %d: log-likelihood %.6f, rise %.3g   "
                             : "pass %d: log-likelihood %.6f, rise %.3g\n",
                 pass, loglik, rise);
    // R_CheckUserInterrupt would leave by longjmp; run it at the top level.
    return R_ToplevelExec(check_interrupt, nullptr) == FALSE ? 1 : 0;
}

SEXP named_list(const char** names, int n) {
    SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
    SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
    Rf_setAttrib(out, R_NamesSymbol, nm);
    UNPROTECT(2);
    return out;
}

// The sizes of a shape, in the order of the library's names (mlfs_size_name);
// plain ints, so that they outlive the shape and no R error leaves them behind.
struct Sizes {
    int n = 0;
    int values[64];
};

Sizes size_values(const mlfs_shape* shape) {
    Sizes out;
    for (const char* key; out.n < 64 && (key = mlfs_size_name(out.n)) != nullptr; ++out.n)
        out.values[out.n] = mlfs_shape_size(shape, key);
    return out;
}

// `sizes` as an integer vector named by the library's names.
SEXP sizes_vector(const Sizes& sizes) {
    SEXP out = PROTECT(Rf_allocVector(INTSXP, sizes.n));
    SEXP nm = PROTECT(Rf_allocVector(STRSXP, sizes.n));
    for (int i = 0; i < sizes.n; ++i) {
        INTEGER(out)[i] = sizes.values[i];
        SET_STRING_ELT(nm, i, Rf_mkChar(mlfs_size_name(i)));
    }
    Rf_setAttrib(out, R_NamesSymbol, nm);
    UNPROTECT(2);
    return out;
}

// The labels of a fit or a shape (mlfs_fit_label, _label_block, _v2_row
// or mlfs_shape_...): list(name, block (npar each), v2_row (d2)).
template <class T>
SEXP labels_list(const T* x, const char* (*name)(const T*, int), const char* (*block)(const T*, int),
                 const char* (*row)(const T*, int)) {
    const char* parts[] = {"name", "block", "v2_row"};
    const char* (*of[])(const T*, int) = {name, block, row};
    SEXP out = PROTECT(named_list(parts, 3));
    for (int k = 0; k < 3; ++k) {
        int n = 0;
        while (of[k](x, n) != nullptr) ++n;
        SEXP v = Rf_allocVector(STRSXP, n);
        SET_VECTOR_ELT(out, k, v);
        for (int i = 0; i < n; ++i) SET_STRING_ELT(v, i, Rf_mkChar(of[k](x, i)));
    }
    UNPROTECT(1);
    return out;
}

// A new handle, PROTECTed (the caller unprotects it), its Held owning the
// shape of the description `text` (`name` standing for its file).
Held* new_handle(SEXP name, SEXP text, SEXP* handle) {
    Held* held = new (std::nothrow) Held;
    if (held == nullptr) Rf_errorcall(R_NilValue, "no memory for the fit");
    held->pid = getpid();
    *handle = PROTECT(R_MakeExternalPtr(held, Rf_install("mlfs_fit"), R_NilValue));
    R_RegisterCFinalizerEx(*handle, finalize, TRUE);
    mlfs_error* error = nullptr;
    if (mlfs_shape_from_text(CHAR(STRING_ELT(name, 0)), CHAR(STRING_ELT(text, 0)), &held->shape,
                             &error) != MLFS_OK)
        stop(error);
    return held;
}

// The reason of a numeric fault of the library, as a string the caller
// shows; any other fault is an R error.
SEXP numeric_reason(mlfs_error* error) {
    if (mlfs_error_status(error) != MLFS_ERROR_NUMERIC) stop(error);
    SEXP why = PROTECT(Rf_mkString(mlfs_error_message(error)));
    mlfs_error_free(error);
    UNPROTECT(1);
    return why;
}

}  // namespace

extern "C" {

SEXP mlfs_r_version() { return Rf_mkString(mlfs_version()); }

// The sizes of the shape a description gives: a named integer vector.
SEXP mlfs_r_shape(SEXP name, SEXP text) {
    mlfs_shape* shape = nullptr;
    mlfs_error* error = nullptr;
    if (mlfs_shape_from_text(CHAR(STRING_ELT(name, 0)), CHAR(STRING_ELT(text, 0)), &shape,
                             &error) != MLFS_OK)
        stop(error);
    const Sizes sizes = size_values(shape);
    mlfs_shape_free(shape);
    return sizes_vector(sizes);
}

// A profile description as the library reads it: the file `path` when
// `text` is NULL, else `text` with `path` standing for the file in
// messages. list(name, sizes (a named integer vector, as mlfs_shape_size
// gives them), files (L2, L1R, L1C; NA for L1C with one kind of record),
// designs (R, C, Y2: for each row of the block the elements of X2 its mean
// takes, 0 the constant, c the covariate wc), labels (the generic names of
// the parameters, as mlfs_r_fit_labels gives them)).
SEXP mlfs_r_description(SEXP path, SEXP text) {
    mlfs_shape* shape = nullptr;
    mlfs_error* error = nullptr;
    const mlfs_status read =
        Rf_isNull(text) ? mlfs_shape_read(CHAR(STRING_ELT(path, 0)), &shape, &error)
                        : mlfs_shape_from_text(CHAR(STRING_ELT(path, 0)),
                                               CHAR(STRING_ELT(text, 0)), &shape, &error);
    if (read != MLFS_OK) stop(error);
    const char* parts[] = {"name", "sizes", "files", "designs", "labels"};
    SEXP out = PROTECT(named_list(parts, 5));
    SET_VECTOR_ELT(out, 0, Rf_mkString(mlfs_shape_name(shape)));
    SET_VECTOR_ELT(out, 1, sizes_vector(size_values(shape)));
    const char* which[] = {"L2", "L1R", "L1C"};
    SEXP files = named_list(which, 3);
    SET_VECTOR_ELT(out, 2, files);
    for (int i = 0; i < 3; ++i) {
        const char* f = mlfs_shape_file(shape, which[i]);
        SET_VECTOR_ELT(files, i, f != nullptr ? Rf_mkString(f) : Rf_ScalarString(NA_STRING));
    }
    const char* blocks[] = {"R", "C", "Y2"};
    SEXP designs = named_list(blocks, 3);
    SET_VECTOR_ELT(out, 3, designs);
    for (int b = 0; b < 3; ++b) {
        int rows = 0;
        while (mlfs_shape_design(shape, blocks[b], rows, nullptr, 0) >= 0) ++rows;
        SEXP design = Rf_allocVector(VECSXP, rows);
        SET_VECTOR_ELT(designs, b, design);
        for (int r = 0; r < rows; ++r) {
            const int k = mlfs_shape_design(shape, blocks[b], r, nullptr, 0);
            SEXP terms = Rf_allocVector(INTSXP, k);
            SET_VECTOR_ELT(design, r, terms);
            mlfs_shape_design(shape, blocks[b], r, INTEGER(terms), k);
        }
    }
    SET_VECTOR_ELT(out, 4, labels_list(shape, mlfs_shape_label, mlfs_shape_label_block, mlfs_shape_v2_row));
    mlfs_shape_free(shape);
    UNPROTECT(1);
    return out;
}

// ---- A fit, kept alive in R ----------------------------------------
// The handle is an external pointer to a Held: the fit with the data and
// shape it was made of, freed in that order by the finalizer (at R's
// exit too). A handle read back from a file (saveRDS, save) points at
// nothing; a handle used in a forked child (parallel::mclapply) would ask
// worker threads that only the parent has, so the child refuses it and
// its finalizer leaves the fit alone.

// A fit from the tables and the start values of list(v2, alpha, sgRR,
// sgCC), matrices row by row, with the options of list(threads,
// accelerate, max_passes, observed): the handle, before any pass.
SEXP mlfs_r_fit_new(SEXP name, SEXP text, SEXP units, SEXP records_R, SEXP records_C, SEXP start,
                    SEXP options) {
    SEXP handle;
    Held* held = new_handle(name, text, &handle);
    mlfs_error* error = nullptr;
    const mlfs_table t2 = table(units), tR = table(records_R), tC = table(records_C);
    if (mlfs_data_from_tables(held->shape, &t2, &tR, tC.n > 0 ? &tC : nullptr, &held->data,
                              &error) != MLFS_OK)
        stop(error);
    if (!give_names(held->data, "units", units, &error) ||
        !give_names(held->data, "R", records_R, &error) ||
        (tC.n > 0 && !give_names(held->data, "C", records_C, &error)))
        stop(error);
    const mlfs_options o = options_of(options);
    if (mlfs_fit_new(held->data, doubles(start, "v2"), doubles(start, "alpha"),
                     doubles(start, "sgRR"), doubles(start, "sgCC"), &o, &held->fit,
                     &error) != MLFS_OK)
        stop(error);
    UNPROTECT(1);
    return handle;
}

// The passes to the end, with a line of progress per pass unless quiet
// (written over on one line when in_place); NULL.
SEXP mlfs_r_fit_run(SEXP handle, SEXP quiet, SEXP in_place) {
    Held& h = held_of(handle);
    Progress progress{Rf_asLogical(quiet) == TRUE, Rf_asLogical(in_place) == TRUE};
    mlfs_error* error = nullptr;
    const mlfs_status run = mlfs_fit_run(h.fit, on_pass, &progress, &error);
    if (progress.in_place && !progress.quiet) REprintf("\n");
    if (run != MLFS_OK) stop(error);
    return R_NilValue;
}

// How the fit ran: list(loglik, rise, passes, newton_iterations, v2_rank,
// projected_gradient, reml); loglik is the REML log-likelihood when reml is 1.
SEXP mlfs_r_fit_counts(SEXP handle) {
    const Held& h = held_of(handle);
    const char* names[] = {"loglik", "rise", "passes", "newton_iterations", "v2_rank",
                           "projected_gradient", "reml"};
    SEXP out = PROTECT(named_list(names, 7));
    SET_VECTOR_ELT(out, 0, Rf_ScalarReal(mlfs_fit_loglik(h.fit)));
    SET_VECTOR_ELT(out, 1, Rf_ScalarReal(mlfs_fit_rise(h.fit)));
    SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(mlfs_fit_passes(h.fit)));
    SET_VECTOR_ELT(out, 3, Rf_ScalarInteger(mlfs_fit_newton_iterations(h.fit)));
    SET_VECTOR_ELT(out, 4, Rf_ScalarInteger(mlfs_fit_v2_rank(h.fit)));
    SET_VECTOR_ELT(out, 5, Rf_ScalarReal(mlfs_fit_projected_gradient(h.fit)));
    SET_VECTOR_ELT(out, 6, Rf_ScalarInteger(mlfs_fit_reml(h.fit)));
    UNPROTECT(1);
    return out;
}

// The names of the parameters in the names of the tables' columns:
// list(name, block (npar each, in the order of S2I), v2_row (d2)).
SEXP mlfs_r_fit_labels(SEXP handle) {
    const Held& h = held_of(handle);
    return labels_list(static_cast<const mlfs_fit*>(h.fit), mlfs_fit_label, mlfs_fit_label_block, mlfs_fit_v2_row);
}

// list(alpha, v2, sgRR, sgCC), matrices row by row (sgCC empty with nYC 0).
SEXP mlfs_r_fit_estimates(SEXP handle) {
    const Held& h = held_of(handle);
    const R_xlen_t d2 = size(h, "d2"), nYR = size(h, "nYR"), nYC = size(h, "nYC");
    const char* names[] = {"alpha", "v2", "sgRR", "sgCC"};
    SEXP out = PROTECT(named_list(names, 4));
    const R_xlen_t lengths[] = {size(h, "nalpha"), d2 * d2, nYR * nYR, nYC * nYC};
    double* p[4];
    for (int i = 0; i < 4; ++i) {
        SET_VECTOR_ELT(out, i, Rf_allocVector(REALSXP, lengths[i]));
        p[i] = lengths[i] > 0 ? REAL(VECTOR_ELT(out, i)) : nullptr;
    }
    mlfs_error* error = nullptr;
    if (mlfs_fit_estimates(h.fit, p[0], p[1], p[2], p[3], &error) != MLFS_OK) stop(error);
    UNPROTECT(1);
    return out;
}

// S2I, npar x npar row by row.
SEXP mlfs_r_fit_S2I(SEXP handle) {
    const Held& h = held_of(handle);
    const R_xlen_t npar = size(h, "npar");
    SEXP out = PROTECT(Rf_allocVector(REALSXP, npar * npar));
    mlfs_error* error = nullptr;
    if (mlfs_fit_S2I(h.fit, REAL(out), &error) != MLFS_OK) stop(error);
    UNPROTECT(1);
    return out;
}

// list(observed, robust), each npar x npar row by row; or, when the fit
// could not form them, the reason (a string).
SEXP mlfs_r_fit_covariances(SEXP handle) {
    const Held& h = held_of(handle);
    const R_xlen_t npar = size(h, "npar");
    const char* names[] = {"observed", "robust"};
    SEXP out = PROTECT(named_list(names, 2));
    SET_VECTOR_ELT(out, 0, Rf_allocVector(REALSXP, npar * npar));
    SET_VECTOR_ELT(out, 1, Rf_allocVector(REALSXP, npar * npar));
    mlfs_error* error = nullptr;
    if (mlfs_fit_covariances(h.fit, REAL(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)), &error) !=
        MLFS_OK) {
        UNPROTECT(1);
        return numeric_reason(error);
    }
    UNPROTECT(1);
    return out;
}

// The covariance of the fixed effects at the estimated covariances, nalpha
// x nalpha row by row; or, when the fit could not form it, the reason (a
// string).
SEXP mlfs_r_fit_fixed_covariance(SEXP handle) {
    const Held& h = held_of(handle);
    const R_xlen_t nalpha = size(h, "nalpha");
    SEXP out = PROTECT(Rf_allocVector(REALSXP, nalpha * nalpha));
    mlfs_error* error = nullptr;
    if (mlfs_fit_fixed_covariance(h.fit, REAL(out), &error) != MLFS_OK) {
        UNPROTECT(1);
        return numeric_reason(error);
    }
    UNPROTECT(1);
    return out;
}

// list(id, uhat, Vu): per unit in input order its ID, uhat (J x d2) and Vu
// (J x d2 x d2), row by row; for a read fit in the order of l2res.out, Vu
// NULL.
SEXP mlfs_r_fit_units(SEXP handle) {
    const Held& h = held_of(handle);
    const R_xlen_t J = mlfs_fit_count(h.fit, "J"), d2 = size(h, "d2");
    const bool read = mlfs_fit_is_read(h.fit) != 0;
    const char* names[] = {"id", "uhat", "Vu"};
    SEXP out = PROTECT(named_list(names, 3));
    SET_VECTOR_ELT(out, 0, Rf_allocVector(INTSXP, J));
    SET_VECTOR_ELT(out, 1, Rf_allocVector(REALSXP, J * d2));
    if (!read) SET_VECTOR_ELT(out, 2, Rf_allocVector(REALSXP, J * d2 * d2));
    mlfs_error* error = nullptr;
    if (mlfs_fit_units(h.fit, INTEGER(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)),
                       read ? nullptr : REAL(VECTOR_ELT(out, 2)), &error) != MLFS_OK)
        stop(error);
    UNPROTECT(1);
    return out;
}

// list(R, C): the records' residuals in input order, NR x nYR and NC x nYC
// row by row, NaN at a missing outcome; for a read fit those of the observed
// records, n1Rval x nYR and n1Cval x nYC, in the order of l1Rres.out and
// l1Cres.out.
SEXP mlfs_r_fit_residuals(SEXP handle) {
    const Held& h = held_of(handle);
    const bool read = mlfs_fit_is_read(h.fit) != 0;
    const R_xlen_t R = mlfs_fit_count(h.fit, read ? "n1Rval" : "NR") * size(h, "nYR"),
                   C = mlfs_fit_count(h.fit, read ? "n1Cval" : "NC") * size(h, "nYC");
    const char* names[] = {"R", "C"};
    SEXP out = PROTECT(named_list(names, 2));
    SET_VECTOR_ELT(out, 0, Rf_allocVector(REALSXP, R));
    SET_VECTOR_ELT(out, 1, Rf_allocVector(REALSXP, C));
    mlfs_error* error = nullptr;
    if (mlfs_fit_residuals(h.fit, R > 0 ? REAL(VECTOR_ELT(out, 0)) : nullptr,
                           C > 0 ? REAL(VECTOR_ELT(out, 1)) : nullptr, &error) != MLFS_OK)
        stop(error);
    UNPROTECT(1);
    return out;
}

// Imputations 1..m from the fit (method 0 proper, 1 fixed): list(theta,
// y2, y_R, y_C), each the m imputations one after the other, imputation 1
// first, each row by row in input order (theta npar, y2 J x nY2, y_R NR x
// nYR, y_C NC x nYC).
SEXP mlfs_r_fit_impute(SEXP handle, SEXP m, SEXP seed, SEXP method) {
    Held& h = held_of(handle);
    const int n = Rf_asInteger(m);
    const double s = Rf_asReal(seed);
    // A double holds every whole number up to 2^53 exactly.
    if (n == NA_INTEGER || n < 1) Rf_errorcall(R_NilValue, "m must be a whole number, 1 or more");
    if (!std::isfinite(s) || s < 0 || s > 9007199254740992.0 || s != std::floor(s))
        Rf_errorcall(R_NilValue, "seed must be a whole number from 0 to 2^53");
    const mlfs_impute_method how =
        Rf_asInteger(method) == 1 ? MLFS_IMPUTE_FIXED : MLFS_IMPUTE_PROPER;
    const R_xlen_t J = mlfs_fit_count(h.fit, "J"), NR = mlfs_fit_count(h.fit, "NR"),
                   NC = mlfs_fit_count(h.fit, "NC");
    const R_xlen_t widths[] = {size(h, "npar"), J * size(h, "nY2"), NR * size(h, "nYR"),
                               NC * size(h, "nYC")};
    const char* names[] = {"theta", "y2", "y_R", "y_C"};
    SEXP out = PROTECT(named_list(names, 4));
    for (int t = 0; t < 4; ++t) SET_VECTOR_ELT(out, t, Rf_allocVector(REALSXP, n * widths[t]));
    mlfs_error* error = nullptr;
    for (int i = 0; i < n; ++i) {
        double* at[4];
        for (int t = 0; t < 4; ++t)
            at[t] = widths[t] > 0 ? REAL(VECTOR_ELT(out, t)) + i * widths[t] : nullptr;
        if (mlfs_fit_impute(h.fit, i + 1, static_cast<uint64_t>(s), how, at[0], at[1], at[2],
                            at[3], &error) != MLFS_OK)
            stop(error);
    }
    UNPROTECT(1);
    return out;
}

// The library's boundary check of v2 (d2 x d2) against V (npar x npar), R
// matrices, with nalpha fixed coefficients first in V: list(flag (NULL for
// none), nonpositive_variance, ratio_flag, correlation_flag, eigen_se_flag,
// min_eigen, max_eigen, eigen_ratio, min_eigen_se, max_abs_cor, max_cor_i,
// max_cor_j, nonpositive), rows and positions from 1, NA where there is none.
SEXP mlfs_r_boundary(SEXP v2, SEXP V, SEXP nalpha) {
    const int d2 = Rf_nrows(v2), npar = Rf_nrows(V);
    if (!Rf_isReal(v2) || !Rf_isReal(V) || Rf_ncols(v2) != d2 || Rf_ncols(V) != npar)
        Rf_errorcall(R_NilValue, "v2 and V must be square numeric matrices");
    // R's matrices are column by column, the library's row by row.
    double* a = reinterpret_cast<double*>(R_alloc(static_cast<size_t>(d2) * d2, sizeof(double)));
    double* c = reinterpret_cast<double*>(R_alloc(static_cast<size_t>(npar) * npar, sizeof(double)));
    for (R_xlen_t i = 0; i < d2; ++i)
        for (R_xlen_t j = 0; j < d2; ++j) a[i * d2 + j] = REAL(v2)[j * d2 + i];
    for (R_xlen_t i = 0; i < npar; ++i)
        for (R_xlen_t j = 0; j < npar; ++j) c[i * npar + j] = REAL(V)[j * npar + i];
    int* bad = reinterpret_cast<int*>(R_alloc(static_cast<size_t>(npar), sizeof(int)));
    mlfs_boundary b = mlfs_boundary_init();
    mlfs_error* error = nullptr;
    if (mlfs_boundary_check(d2, a, npar, Rf_asInteger(nalpha), c, &b, bad, &error) != MLFS_OK)
        stop(error);
    const char* names[] = {"flag", "nonpositive_variance", "ratio_flag", "correlation_flag",
                           "eigen_se_flag", "min_eigen", "max_eigen", "eigen_ratio",
                           "min_eigen_se", "max_abs_cor", "max_cor_i", "max_cor_j", "nonpositive"};
    SEXP out = PROTECT(named_list(names, 13));
    auto row = [](int k) { return Rf_ScalarInteger(k < 0 ? NA_INTEGER : k + 1); };
    auto number = [](double x) { return Rf_ScalarReal(std::isnan(x) ? NA_REAL : x); };
    if (b.flag != nullptr) SET_VECTOR_ELT(out, 0, Rf_mkString(b.flag));
    SET_VECTOR_ELT(out, 1, row(b.nonpositive_variance));
    SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(b.ratio_flag));
    SET_VECTOR_ELT(out, 3, Rf_ScalarLogical(b.correlation_flag));
    SET_VECTOR_ELT(out, 4, Rf_ScalarLogical(b.eigen_se_flag));
    SET_VECTOR_ELT(out, 5, number(b.min_eigen));
    SET_VECTOR_ELT(out, 6, number(b.max_eigen));
    SET_VECTOR_ELT(out, 7, number(b.eigen_ratio));
    SET_VECTOR_ELT(out, 8, number(b.min_eigen_se));
    SET_VECTOR_ELT(out, 9, b.max_cor_i < 0 ? Rf_ScalarReal(NA_REAL) : number(b.max_abs_cor));
    SET_VECTOR_ELT(out, 10, row(b.max_cor_i));
    SET_VECTOR_ELT(out, 11, row(b.max_cor_j));
    SEXP positions = Rf_allocVector(INTSXP, b.nonpositive_count);
    SET_VECTOR_ELT(out, 12, positions);
    for (int k = 0; k < b.nonpositive_count; ++k) INTEGER(positions)[k] = bad[k] + 1;
    UNPROTECT(1);
    return out;
}

// The library's 0.975 quantile of the standard normal, for Wald intervals.
SEXP mlfs_r_z975() { return Rf_ScalarReal(mlfs_z975()); }

// ---- A fit read from a run folder; the numbers of a data file ------

// The fit of the finished run in `dir` of the profile whose description is
// `text` (`name` standing for its file in messages), with the program's
// console text `console` (a string, or NULL for none): the handle, whose
// accessors above answer from the files (mlfs_r_fit_run and
// mlfs_r_fit_impute are errors).
SEXP mlfs_r_fit_read(SEXP name, SEXP text, SEXP dir, SEXP console) {
    SEXP handle;
    Held* held = new_handle(name, text, &handle);
    mlfs_error* error = nullptr;
    const char* lines = Rf_isNull(console) ? nullptr : CHAR(STRING_ELT(console, 0));
    if (mlfs_fit_read(held->shape, CHAR(STRING_ELT(dir, 0)), lines, &held->fit, &error) != MLFS_OK)
        stop(error);
    UNPROTECT(1);
    return handle;
}

// The data counts of the fit (a read fit's from its report): an integer
// vector named J, NR, NC, n1Rval, n1Cval, n2val, maxn1R, maxn1C.
SEXP mlfs_r_fit_count(SEXP handle) {
    const Held& h = held_of(handle);
    const char* names[] = {"J", "NR", "NC", "n1Rval", "n1Cval", "n2val", "maxn1R", "maxn1C"};
    SEXP out = PROTECT(Rf_allocVector(INTSXP, 8));
    SEXP n = PROTECT(Rf_allocVector(STRSXP, 8));
    for (int i = 0; i < 8; ++i) {
        INTEGER(out)[i] = mlfs_fit_count(h.fit, names[i]);
        SET_STRING_ELT(n, i, Rf_mkChar(names[i]));
    }
    Rf_setAttrib(out, R_NamesSymbol, n);
    UNPROTECT(2);
    return out;
}

// The SQUAREM cycles of the loop: c(cycles =, fallbacks =) as integers, or
// NULL where the library gives -1 (the scoring passes, or a read fit's
// loop not known).
SEXP mlfs_r_fit_cycles(SEXP handle) {
    const Held& h = held_of(handle);
    int fallbacks = -1;
    const int cycles = mlfs_fit_cycles(h.fit, &fallbacks);
    if (cycles < 0) return R_NilValue;
    SEXP out = PROTECT(Rf_allocVector(INTSXP, 2));
    SEXP n = PROTECT(Rf_allocVector(STRSXP, 2));
    INTEGER(out)[0] = cycles;
    INTEGER(out)[1] = fallbacks;
    SET_STRING_ELT(n, 0, Rf_mkChar("cycles"));
    SET_STRING_ELT(n, 1, Rf_mkChar("fallbacks"));
    Rf_setAttrib(out, R_NamesSymbol, n);
    UNPROTECT(2);
    return out;
}

// A read fit's observed records of kind "R" or "C" (l1Rres.out,
// l1Cres.out): list(id (integer, n), y (n x nY), residuals (n x nY)), the
// matrices row by row.
SEXP mlfs_r_fit_records(SEXP handle, SEXP kind) {
    const Held& h = held_of(handle);
    const char* k = CHAR(STRING_ELT(kind, 0));
    const bool R = std::strcmp(k, "R") == 0;
    const R_xlen_t n = mlfs_fit_count(h.fit, R ? "n1Rval" : "n1Cval"),
                   nY = size(h, R ? "nYR" : "nYC");
    const char* names[] = {"id", "y", "residuals"};
    SEXP out = PROTECT(named_list(names, 3));
    SET_VECTOR_ELT(out, 0, Rf_allocVector(INTSXP, n < 0 ? 0 : n));
    SET_VECTOR_ELT(out, 1, Rf_allocVector(REALSXP, n < 0 ? 0 : n * nY));
    SET_VECTOR_ELT(out, 2, Rf_allocVector(REALSXP, n < 0 ? 0 : n * nY));
    mlfs_error* error = nullptr;
    if (mlfs_fit_records(h.fit, k, INTEGER(VECTOR_ELT(out, 0)), REAL(VECTOR_ELT(out, 1)),
                         REAL(VECTOR_ELT(out, 2)), &error) != MLFS_OK)
        stop(error);
    UNPROTECT(1);
    return out;
}

// The numbers of the white-space separated tokens of the file `path`, read
// as the programs read a data file's numbers: a double vector, NA for a
// token that is not a finite number.
SEXP mlfs_r_read_numbers(SEXP path) {
    double* x = nullptr;
    size_t n = 0;
    mlfs_error* error = nullptr;
    if (mlfs_read_numbers(CHAR(STRING_ELT(path, 0)), &x, &n, &error) != MLFS_OK) stop(error);
    // R's allocation is the one step that could end the call by an R error
    // (no memory), which would leave the library's array behind.
    SEXP out = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n));
    double* to = REAL(out);
    for (size_t i = 0; i < n; ++i) to[i] = std::isnan(x[i]) ? NA_REAL : x[i];
    mlfs_numbers_free(x);
    return out;
}

// The first row (from 1) of each column of the numeric matrix X whose value
// differs from the first row of its unit (unit: codes from 1), 0 where the
// column is constant within every unit.
SEXP mlfs_r_unit_varies(SEXP X, SEXP unit) {
    const int n = Rf_nrows(X), p = Rf_ncols(X);
    if (Rf_xlength(unit) != n)
        Rf_errorcall(R_NilValue, "unit has %lld codes for the %d rows of X",
                     static_cast<long long>(Rf_xlength(unit)), n);
    const int* given = INTEGER(unit);
    int* codes = reinterpret_cast<int*>(R_alloc(n > 0 ? n : 1, sizeof(int)));
    int units = 0;
    for (int r = 0; r < n; ++r) {
        codes[r] = given[r] == NA_INTEGER ? -1 : given[r] - 1;
        if (given[r] != NA_INTEGER && given[r] > units) units = given[r];
    }
    SEXP out = PROTECT(Rf_allocVector(INTSXP, p));
    mlfs_error* error = nullptr;
    if (mlfs_unit_varies(n, p, REAL(X), codes, n > 0 && units < 1 ? 1 : units, INTEGER(out),
                         &error) != MLFS_OK) {
        UNPROTECT(1);
        stop(error);
    }
    for (int j = 0; j < p; ++j) INTEGER(out)[j] += 1;
    UNPROTECT(1);
    return out;
}

// The means of the records of kind `kind` (a table) under the fit: units a
// table or NULL (the fit's own), offset NULL or one number per record,
// level 0 or 1; n x nY, row by row.
SEXP mlfs_r_fit_predict(SEXP handle, SEXP kind, SEXP records, SEXP units, SEXP offset,
                        SEXP level) {
    const Held& h = held_of(handle);
    const char* k = CHAR(STRING_ELT(kind, 0));
    const mlfs_table tr = table(records);
    mlfs_table tu{};
    if (!Rf_isNull(units)) tu = table(units);
    if (!Rf_isNull(offset) && Rf_xlength(offset) != tr.n)
        Rf_errorcall(R_NilValue, "offset has %lld numbers for %d records",
                     static_cast<long long>(Rf_xlength(offset)), tr.n);
    const R_xlen_t nY = size(h, std::strcmp(k, "C") == 0 ? "nYC" : "nYR");
    SEXP out = PROTECT(Rf_allocVector(REALSXP, tr.n < 0 ? 0 : tr.n * nY));
    mlfs_error* error = nullptr;
    if (mlfs_fit_predict(h.fit, k, &tr, Rf_isNull(offset) ? nullptr : REAL(offset),
                         Rf_isNull(units) ? nullptr : &tu, Rf_asInteger(level),
                         Rf_xlength(out) > 0 ? REAL(out) : nullptr, &error) != MLFS_OK) {
        UNPROTECT(1);
        stop(error);
    }
    UNPROTECT(1);
    return out;
}

// Whether a handle can be used here: "live"; "none" when it points at
// nothing (read back from a file); "forked" in a process that did not make
// it.
SEXP mlfs_r_handle_state(SEXP handle) {
    const Held* h =
        TYPEOF(handle) == EXTPTRSXP ? static_cast<const Held*>(R_ExternalPtrAddr(handle)) : nullptr;
    return Rf_mkString(h == nullptr || h->fit == nullptr ? "none"
                       : h->pid != getpid()              ? "forked"
                                                         : "live");
}

static const R_CallMethodDef kCalls[] = {
    {"mlfs_r_version", reinterpret_cast<DL_FUNC>(&mlfs_r_version), 0},
    {"mlfs_r_shape", reinterpret_cast<DL_FUNC>(&mlfs_r_shape), 2},
    {"mlfs_r_description", reinterpret_cast<DL_FUNC>(&mlfs_r_description), 2},
    {"mlfs_r_fit_new", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_new), 7},
    {"mlfs_r_fit_run", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_run), 3},
    {"mlfs_r_fit_counts", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_counts), 1},
    {"mlfs_r_fit_labels", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_labels), 1},
    {"mlfs_r_fit_estimates", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_estimates), 1},
    {"mlfs_r_fit_S2I", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_S2I), 1},
    {"mlfs_r_fit_covariances", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_covariances), 1},
    {"mlfs_r_fit_fixed_covariance", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_fixed_covariance), 1},
    {"mlfs_r_fit_units", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_units), 1},
    {"mlfs_r_fit_residuals", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_residuals), 1},
    {"mlfs_r_fit_impute", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_impute), 4},
    {"mlfs_r_handle_state", reinterpret_cast<DL_FUNC>(&mlfs_r_handle_state), 1},
    {"mlfs_r_boundary", reinterpret_cast<DL_FUNC>(&mlfs_r_boundary), 3},
    {"mlfs_r_z975", reinterpret_cast<DL_FUNC>(&mlfs_r_z975), 0},
    {"mlfs_r_fit_read", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_read), 4},
    {"mlfs_r_fit_count", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_count), 1},
    {"mlfs_r_fit_cycles", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_cycles), 1},
    {"mlfs_r_fit_records", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_records), 2},
    {"mlfs_r_read_numbers", reinterpret_cast<DL_FUNC>(&mlfs_r_read_numbers), 1},
    {"mlfs_r_unit_varies", reinterpret_cast<DL_FUNC>(&mlfs_r_unit_varies), 2},
    {"mlfs_r_fit_predict", reinterpret_cast<DL_FUNC>(&mlfs_r_fit_predict), 6},
    {nullptr, nullptr, 0}};

void R_init_mlfs(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, kCalls, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
