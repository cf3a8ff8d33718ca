// The package's entry points into the estimator's C interface
// (include/mlfs/mlfs.h). Only the interface's plain handles live in these
// frames, so that an R error, which unwinds by longjmp, leaves no C++
// object behind; every fault of the library becomes an R error with its
// message, after the handles are freed.
// R names without their Rf_ prefix would clash with the C++ code.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "mlfs/mlfs.h"

namespace {

// The handles of a call, freed before any R error.
struct Handles {
    mlfs_shape* shape = nullptr;
    mlfs_data* data = nullptr;
    mlfs_fit* fit = nullptr;
    void free_all() {
        mlfs_fit_free(fit);
        mlfs_data_free(data);
        mlfs_shape_free(shape);
        fit = nullptr;
        data = nullptr;
        shape = nullptr;
    }
};

// The message of a fault, kept past the handles (R's error buffer is of
// this size too).
char message[8192];

[[noreturn]] void stop(Handles& h, mlfs_error* error) {
    const char* text = error != nullptr ? mlfs_error_message(error) : "unknown fault";
    while (*text == '\n') ++text;
    std::snprintf(message, sizeof message, "%s", text);
    size_t n = std::strlen(message);
    while (n > 0 && message[n - 1] == '\n') message[--n] = '\0';
    const bool stopped = error != nullptr && mlfs_error_status(error) == MLFS_ERROR_STOPPED;
    mlfs_error_free(error);
    h.free_all();
    if (stopped) Rf_errorcall(R_NilValue, "the fit was interrupted");
    Rf_errorcall(R_NilValue, "%s", message);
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

}  // namespace

extern "C" {

SEXP mlfs_r_version() { return Rf_mkString(mlfs_version()); }

// The sizes of the shape a description gives: a named integer vector.
SEXP mlfs_r_shape(SEXP name, SEXP text) {
    Handles h;
    mlfs_error* error = nullptr;
    if (mlfs_shape_from_text(CHAR(STRING_ELT(name, 0)), CHAR(STRING_ELT(text, 0)), &h.shape,
                             &error) != MLFS_OK)
        stop(h, error);
    const char* keys[] = {"nY2", "nYR", "nYC", "nW2", "nZR", "nDR", "nZC", "nDC", "qR",
                          "qC",  "d2",  "nalpha", "nv2", "nsR", "nsC", "npar"};
    const int n = sizeof keys / sizeof keys[0];
    int values[n];
    for (int i = 0; i < n; ++i) values[i] = mlfs_shape_size(h.shape, keys[i]);
    h.free_all();
    SEXP out = PROTECT(Rf_allocVector(INTSXP, n));
    SEXP nm = PROTECT(Rf_allocVector(STRSXP, n));
    for (int i = 0; i < n; ++i) {
        INTEGER(out)[i] = values[i];
        SET_STRING_ELT(nm, i, Rf_mkChar(keys[i]));
    }
    Rf_setAttrib(out, R_NamesSymbol, nm);
    UNPROTECT(2);
    return out;
}

// A profile description as the library reads it: the file `path` when
// `text` is NULL, else `text` with `path` standing for the file in
// messages. list(name, sizes (a named integer vector, as mlfs_shape_size
// gives them), files (L2, L1R, L1C; NA for L1C with one kind of record),
// designs (R, C, Y2: for each row of the block the elements of X2 its mean
// takes, 0 the constant, c the covariate wc)).
SEXP mlfs_r_description(SEXP path, SEXP text) {
    Handles h;
    mlfs_error* error = nullptr;
    const mlfs_status read =
        Rf_isNull(text) ? mlfs_shape_read(CHAR(STRING_ELT(path, 0)), &h.shape, &error)
                        : mlfs_shape_from_text(CHAR(STRING_ELT(path, 0)),
                                               CHAR(STRING_ELT(text, 0)), &h.shape, &error);
    if (read != MLFS_OK) stop(h, error);
    const char* parts[] = {"name", "sizes", "files", "designs"};
    SEXP out = PROTECT(named_list(parts, 4));
    SET_VECTOR_ELT(out, 0, Rf_mkString(mlfs_shape_name(h.shape)));
    const char* keys[] = {"nY2", "nYR", "nYC", "nW2", "nZR", "nDR", "nZC",    "nDC", "qR",
                          "qC",  "d2",  "nalpha", "nv2", "nsR", "nsC", "npar", "general"};
    const int n = sizeof keys / sizeof keys[0];
    SEXP sizes = Rf_allocVector(INTSXP, n);
    SET_VECTOR_ELT(out, 1, sizes);
    SEXP size_names = Rf_allocVector(STRSXP, n);
    Rf_setAttrib(sizes, R_NamesSymbol, size_names);
    for (int i = 0; i < n; ++i) {
        INTEGER(sizes)[i] = mlfs_shape_size(h.shape, keys[i]);
        SET_STRING_ELT(size_names, i, Rf_mkChar(keys[i]));
    }
    const char* which[] = {"L2", "L1R", "L1C"};
    SEXP files = named_list(which, 3);
    SET_VECTOR_ELT(out, 2, files);
    for (int i = 0; i < 3; ++i) {
        const char* f = mlfs_shape_file(h.shape, which[i]);
        SET_VECTOR_ELT(files, i, f != nullptr ? Rf_mkString(f) : Rf_ScalarString(NA_STRING));
    }
    const char* blocks[] = {"R", "C", "Y2"};
    SEXP designs = named_list(blocks, 3);
    SET_VECTOR_ELT(out, 3, designs);
    for (int b = 0; b < 3; ++b) {
        int rows = 0;
        while (mlfs_shape_design(h.shape, blocks[b], rows, nullptr, 0) >= 0) ++rows;
        SEXP design = Rf_allocVector(VECSXP, rows);
        SET_VECTOR_ELT(designs, b, design);
        for (int r = 0; r < rows; ++r) {
            const int k = mlfs_shape_design(h.shape, blocks[b], r, nullptr, 0);
            SEXP terms = Rf_allocVector(INTSXP, k);
            SET_VECTOR_ELT(design, r, terms);
            mlfs_shape_design(h.shape, blocks[b], r, INTEGER(terms), k);
        }
    }
    h.free_all();
    UNPROTECT(1);
    return out;
}

// A fit of the tables to the end: list(alpha, v2, sgRR, sgCC, loglik,
// rise, passes, S2I, id, uhat, Vu, residuals_R, residuals_C, observed,
// robust, se_failure, imputations, newton_iterations, v2_rank,
// projected_gradient), matrices row by row; passes counts the Newton
// iterations too, and the last two are NA without the Newton finish
// (options$accelerate 2). Observed and robust empty, with the reason in
// se_failure, when they were not asked for or cannot be formed (as at a
// singular v2 that the Newton finish may end with). With options$impute =
// list(m, seed, method) and m above 0, imputations is list(theta, y2, y_R,
// y_C): theta the m x npar parameters row by row, and for each outcome
// table a list of m vectors, imputation 1 first, each the table's outcomes
// row by row in input order; else NULL.
SEXP mlfs_r_fit(SEXP name, SEXP text, SEXP units, SEXP records_R, SEXP records_C, SEXP start,
                SEXP options) {
    // The imputations asked for, checked before any handle exists.
    SEXP impute = element(options, "impute");
    int n_imp = 0;
    uint64_t seed = 0;
    mlfs_impute_method method = MLFS_IMPUTE_PROPER;
    if (!Rf_isNull(impute)) {
        n_imp = count(impute, "m");
        if (n_imp == NA_INTEGER || n_imp < 0)
            Rf_errorcall(R_NilValue, "impute$m must be a whole number, 0 or more");
        // A double holds every whole number up to 2^53 exactly.
        const double s = Rf_asReal(element(impute, "seed"));
        if (!std::isfinite(s) || s < 0 || s > 9007199254740992.0 || s != std::floor(s))
            Rf_errorcall(R_NilValue, "impute$seed must be a whole number from 0 to 2^53");
        seed = static_cast<uint64_t>(s);
        const int how = count(impute, "method");
        if (how != 0 && how != 1)
            Rf_errorcall(R_NilValue, "impute$method must be 0 (proper) or 1 (fixed)");
        method = how == 0 ? MLFS_IMPUTE_PROPER : MLFS_IMPUTE_FIXED;
    }
    Handles h;
    mlfs_error* error = nullptr;
    if (mlfs_shape_from_text(CHAR(STRING_ELT(name, 0)), CHAR(STRING_ELT(text, 0)), &h.shape,
                             &error) != MLFS_OK)
        stop(h, error);
    const mlfs_table t2 = table(units), tR = table(records_R), tC = table(records_C);
    if (mlfs_data_from_tables(h.shape, &t2, &tR, tC.n > 0 ? &tC : nullptr, &h.data, &error) !=
        MLFS_OK)
        stop(h, error);
    if (!give_names(h.data, "units", units, &error) || !give_names(h.data, "R", records_R, &error) ||
        (tC.n > 0 && !give_names(h.data, "C", records_C, &error)))
        stop(h, error);
    mlfs_options o = mlfs_default_options();
    o.threads = count(options, "threads");
    o.loop = static_cast<mlfs_loop>(count(options, "accelerate"));
    o.max_passes = count(options, "max_passes");
    o.se = count(options, "observed") != 0 ? MLFS_SE_OBSERVED : o.se;
    if (mlfs_fit_new(h.data, doubles(start, "v2"), doubles(start, "alpha"), doubles(start, "sgRR"),
                     doubles(start, "sgCC"), &o, &h.fit, &error) != MLFS_OK)
        stop(h, error);
    Progress progress{count(options, "quiet") != 0, count(options, "in_place") != 0};
    const mlfs_status run = mlfs_fit_run(h.fit, on_pass, &progress, &error);
    if (progress.in_place && !progress.quiet) REprintf("\n");
    if (run != MLFS_OK) stop(h, error);

    auto size = [&](const char* key) { return static_cast<R_xlen_t>(mlfs_shape_size(h.shape, key)); };
    const R_xlen_t nalpha = size("nalpha"), d2 = size("d2"), nYR = size("nYR"), nYC = size("nYC"),
                   npar = size("npar");
    const R_xlen_t J = mlfs_data_count(h.data, "J"), NR = mlfs_data_count(h.data, "NR"),
                   NC = mlfs_data_count(h.data, "NC");
    const char* names[] = {"alpha", "v2",   "sgRR", "sgCC", "loglik",      "rise",
                           "passes", "S2I", "id",   "uhat", "Vu",          "residuals_R",
                           "residuals_C", "observed", "robust", "se_failure", "imputations",
                           "newton_iterations", "v2_rank", "projected_gradient"};
    SEXP out = PROTECT(named_list(names, 20));
    SEXP alpha = Rf_allocVector(REALSXP, nalpha);
    SET_VECTOR_ELT(out, 0, alpha);
    SEXP v2 = Rf_allocVector(REALSXP, d2 * d2);
    SET_VECTOR_ELT(out, 1, v2);
    SEXP sgRR = Rf_allocVector(REALSXP, nYR * nYR);
    SET_VECTOR_ELT(out, 2, sgRR);
    SEXP sgCC = Rf_allocVector(REALSXP, nYC * nYC);
    SET_VECTOR_ELT(out, 3, sgCC);
    SET_VECTOR_ELT(out, 4, Rf_ScalarReal(mlfs_fit_loglik(h.fit)));
    SET_VECTOR_ELT(out, 5, Rf_ScalarReal(mlfs_fit_rise(h.fit)));
    SET_VECTOR_ELT(out, 6, Rf_ScalarInteger(mlfs_fit_passes(h.fit)));
    const bool newton = o.loop == MLFS_LOOP_NEWTON;
    SET_VECTOR_ELT(out, 17, Rf_ScalarInteger(mlfs_fit_newton_iterations(h.fit)));
    SET_VECTOR_ELT(out, 18, Rf_ScalarInteger(mlfs_fit_v2_rank(h.fit)));
    SET_VECTOR_ELT(out, 19, Rf_ScalarReal(newton ? mlfs_fit_projected_gradient(h.fit) : NA_REAL));
    SEXP S2I = Rf_allocVector(REALSXP, npar * npar);
    SET_VECTOR_ELT(out, 7, S2I);
    SEXP id = Rf_allocVector(INTSXP, J);
    SET_VECTOR_ELT(out, 8, id);
    SEXP uhat = Rf_allocVector(REALSXP, J * d2);
    SET_VECTOR_ELT(out, 9, uhat);
    SEXP Vu = Rf_allocVector(REALSXP, J * d2 * d2);
    SET_VECTOR_ELT(out, 10, Vu);
    SEXP resR = Rf_allocVector(REALSXP, NR * nYR);
    SET_VECTOR_ELT(out, 11, resR);
    SEXP resC = Rf_allocVector(REALSXP, NC * nYC);
    SET_VECTOR_ELT(out, 12, resC);
    if (mlfs_fit_estimates(h.fit, REAL(alpha), REAL(v2), REAL(sgRR), nYC > 0 ? REAL(sgCC) : nullptr,
                           &error) != MLFS_OK ||
        mlfs_fit_S2I(h.fit, REAL(S2I), &error) != MLFS_OK ||
        mlfs_fit_units(h.fit, INTEGER(id), REAL(uhat), REAL(Vu), &error) != MLFS_OK ||
        mlfs_fit_residuals(h.fit, REAL(resR), nYC > 0 ? REAL(resC) : nullptr, &error) != MLFS_OK) {
        UNPROTECT(1);
        stop(h, error);
    }
    // The covariances of the observed information, when they were formed.
    SEXP observed = Rf_allocVector(REALSXP, o.se == MLFS_SE_OBSERVED ? npar * npar : 0);
    SET_VECTOR_ELT(out, 13, observed);
    SEXP robust = Rf_allocVector(REALSXP, Rf_xlength(observed));
    SET_VECTOR_ELT(out, 14, robust);
    const char* why = o.se == MLFS_SE_OBSERVED ? "" : "not asked for (se = \"opg\")";
    if (o.se == MLFS_SE_OBSERVED &&
        mlfs_fit_covariances(h.fit, REAL(observed), REAL(robust), &error) != MLFS_OK) {
        std::snprintf(message, sizeof message, "%s", mlfs_error_message(error));
        mlfs_error_free(error);
        SET_VECTOR_ELT(out, 13, Rf_allocVector(REALSXP, 0));
        SET_VECTOR_ELT(out, 14, Rf_allocVector(REALSXP, 0));
        why = message;
    }
    SET_VECTOR_ELT(out, 15, Rf_mkString(why));
    if (n_imp > 0) {
        const R_xlen_t nY2 = size("nY2");
        const char* parts[] = {"theta", "y2", "y_R", "y_C"};
        SEXP imp = named_list(parts, 4);
        SET_VECTOR_ELT(out, 16, imp);
        SEXP theta = Rf_allocVector(REALSXP, n_imp * npar);
        SET_VECTOR_ELT(imp, 0, theta);
        const R_xlen_t widths[] = {J * nY2, NR * nYR, NC * nYC};
        for (int t = 0; t < 3; ++t) {
            SEXP per = Rf_allocVector(VECSXP, n_imp);
            SET_VECTOR_ELT(imp, t + 1, per);
            for (int i = 0; i < n_imp; ++i) SET_VECTOR_ELT(per, i, Rf_allocVector(REALSXP, widths[t]));
        }
        for (int i = 0; i < n_imp; ++i) {
            double* y[3];
            for (int t = 0; t < 3; ++t)
                y[t] = widths[t] > 0 ? REAL(VECTOR_ELT(VECTOR_ELT(imp, t + 1), i)) : nullptr;
            if (mlfs_fit_impute(h.fit, i + 1, seed, method, REAL(theta) + i * npar, y[0], y[1], y[2],
                                &error) != MLFS_OK) {
                UNPROTECT(1);
                stop(h, error);
            }
        }
    }
    h.free_all();
    UNPROTECT(1);
    return out;
}

static const R_CallMethodDef kCalls[] = {
    {"mlfs_r_version", reinterpret_cast<DL_FUNC>(&mlfs_r_version), 0},
    {"mlfs_r_shape", reinterpret_cast<DL_FUNC>(&mlfs_r_shape), 2},
    {"mlfs_r_description", reinterpret_cast<DL_FUNC>(&mlfs_r_description), 2},
    {"mlfs_r_fit", reinterpret_cast<DL_FUNC>(&mlfs_r_fit), 7},
    {nullptr, nullptr, 0}};

void R_init_mlfs(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, kCalls, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // extern "C"
