/* mlfs: maximum-likelihood estimation of two-level normal models with
 * missing outcomes, for programs and front ends (R, Python) that fit in
 * their own process.
 *
 * Conventions
 *   - Objects are opaque handles, made by mlfs_*_new / _read / _from_* and
 *     released by their mlfs_*_free (which accept NULL).
 *   - Every function that can fail returns an mlfs_status; on failure, when
 *     `error` is not NULL, *error receives an mlfs_error with the status and
 *     the message text (the text the programs print for the same fault),
 *     which the caller releases with mlfs_error_free. Nothing is printed and
 *     the process is never ended.
 *   - Arrays are the caller's: inputs are read during the call only, and
 *     results are written into arrays of the sizes stated, which
 *     mlfs_shape_size gives.
 *   - Matrices are row by row. Units are in input order (the order of the
 *     level-2 file or array), records in input order of their kind.
 *   - A shape must outlive the data made with it, and data the fits made
 *     of them.
 *   - A handle may be used from one thread at a time; different handles may
 *     be used on different threads at the same time, and fits on different
 *     threads may share one data handle. The numbers of a fit are the same
 *     for any number of threads.
 */
#ifndef MLFS_MLFS_H
#define MLFS_MLFS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MLFS_BUILDING_LIBRARY) && defined(__GNUC__)
#define MLFS_API __attribute__((visibility("default")))
#else
#define MLFS_API
#endif

typedef enum mlfs_status {
    MLFS_OK = 0,
    MLFS_ERROR_ARGUMENT = 1,   /* a NULL handle, a size or option out of range */
    MLFS_ERROR_INPUT = 2,      /* a description, data file or array that is not valid */
    MLFS_ERROR_NUMERIC = 3,    /* a matrix that is not positive definite, a log-likelihood that is not finite */
    MLFS_ERROR_MEMORY = 4,     /* memory or threads the system would not give */
    MLFS_ERROR_STOPPED = 5     /* the progress callback asked the fit to stop */
} mlfs_status;

typedef struct mlfs_error mlfs_error;
typedef struct mlfs_shape mlfs_shape;
typedef struct mlfs_data mlfs_data;
typedef struct mlfs_fit mlfs_fit;

/* The library's version, "MAJOR.MINOR.PATCH". */
MLFS_API const char* mlfs_version(void);

MLFS_API mlfs_status mlfs_error_status(const mlfs_error* error);
MLFS_API const char* mlfs_error_message(const mlfs_error* error);
MLFS_API void mlfs_error_free(mlfs_error* error);

/* ---- Shape: the counts and layout of a model ------------------------- */

/* From a profile description file, with the rules and messages of the
 * programs ("<file>:<line>: <what>"). */
MLFS_API mlfs_status mlfs_shape_read(const char* path, mlfs_shape** shape, mlfs_error** error);
/* From the text of a description; `name` stands for the file in messages. */
MLFS_API mlfs_status mlfs_shape_from_text(const char* name, const char* text, mlfs_shape** shape,
                                          mlfs_error** error);
MLFS_API void mlfs_shape_free(mlfs_shape* shape);

/* The sizes of a shape, by name, -1 for an unknown name:
 *   "nY2"    outcomes per level-2 unit (0 to 4; 1 in the first model)
 *   "nYR"    outcomes per kind-R record (1 to 4), the order of sgRR
 *   "nYC"    outcomes per kind-C record (0 to 4), the order of sgCC; 0: one
 *            kind of record only, R, with no kind-C file or table
 *   "nW2"    level-2 covariates; "nZR", "nDR", "nZC", "nDC" the z- and
 *            d-covariates of each kind
 *   "qR", "qC"  unit coefficients of each kind: nYR (1 + nZR), nYC (1 + nZC)
 *   "d2"     order of v2: qR + qC + nY2
 *   "nalpha" length of alpha
 *   "nv2", "nsR", "nsC"  distinct elements of v2, sgRR and sgCC:
 *            d2 (d2 + 1) / 2, nYR (nYR + 1) / 2, nYC (nYC + 1) / 2
 *   "npar"   parameters, nalpha + nv2 + nsR + nsC: the rows of S2I and of
 *            the covariances, in the order alpha, then the distinct
 *            elements of v2, of sgRR and of sgCC, each matrix's taken row by
 *            row along its upper triangle ((1,1), (1,2), ..., (2,2), ...)
 *   "general" 1 for a shape fitted by the passes of the general model (any
 *            shape but the first model's: nY2 = nYR = nYC = 1 with nDR and
 *            nDC above 0), else 0 */
MLFS_API int mlfs_shape_size(const mlfs_shape* shape, const char* name);
/* The name of size i (from 0) in the order above, NULL for i past the last:
 * the list a front end shows, for (i = 0; mlfs_size_name(i); ++i). */
MLFS_API const char* mlfs_size_name(int i);
/* The profile's name, and the names of its data files: `which` "L2", "L1R"
 * or "L1C" (NULL for another, and for "L1C" when nYC is 0). Valid while the
 * shape is. */
MLFS_API const char* mlfs_shape_name(const mlfs_shape* shape);
MLFS_API const char* mlfs_shape_file(const mlfs_shape* shape, const char* which);
/* The level-2 design of one row of a block: `block` "R" (the qR kind-R
 * coefficients, outcome-major: outcome 1's intercept and z-slopes, then
 * outcome 2's), "C" (the qC kind-C ones) or "Y2" (the nY2 level-2
 * outcomes), `row` from 0. Returns how many elements of X2 = (1, w1, ...,
 * wnW2) the row's mean takes (its columns of the design and elements of
 * alpha), and writes the first min(that, capacity) of them into `terms`,
 * in the order of alpha: 0 the constant, c the covariate wc (none for a row
 * whose mean is 0, the group `0` of a description). `terms` may be
 * NULL when capacity is 0. -1 for an unknown block, a row out of range, a
 * negative capacity, or a NULL shape, block or (with capacity above 0)
 * terms. */
MLFS_API int mlfs_shape_design(const mlfs_shape* shape, const char* block, int row, int* terms,
                               int capacity);

/* ---- Data ----------------------------------------------------------- */

/* From the three data files, read as the programs read them (threads > 1
 * reads the two level-1 files at the same time). With nYC 0 there is no
 * kind-C file: file_L1C is not read and may be NULL. Every outcome must be
 * observed in some unit or record (MLFS_ERROR_INPUT with the general
 * model's message otherwise, in the first model too). */
MLFS_API mlfs_status mlfs_data_read(const mlfs_shape* shape, const char* file_L2,
                                    const char* file_L1R, const char* file_L1C, int threads,
                                    mlfs_data** data, mlfs_error** error);

/* One table of rows: n rows of an int ID, the outcomes (NaN when missing)
 * and the covariates, each array row by row: y is n x nY2 for the units and
 * n x nYR or n x nYC for the records of a kind, w n x nW2 (units), z n x nZ
 * and d n x nD (records of a kind). For records, `id` is the level-2 ID of
 * the record's unit. The widths are the numbers of columns of the caller's
 * arrays, and must be the shape's counts: ny and nw for the units (nz and
 * nd are not read), ny, nz and nd for records (nw is not read); those of a
 * table of n 0 are not read. An array whose width is 0 may be NULL. */
typedef struct mlfs_table {
    int n;
    const int* id;
    const double* y;
    const double* w; /* level-2 covariates (units only) */
    const double* z; /* z-covariates (records only) */
    const double* d; /* d-covariates (records only) */
    int ny, nw, nz, nd; /* the widths of y, w, z and d */
} mlfs_table;

/* From tables in memory, with the checks of the readers; a fault names the
 * table, the row (from 1) and the ID. A negative n is MLFS_ERROR_ARGUMENT,
 * naming the table. A table of n 0 may be NULL; so may
 * records_C when nYC is 0, and it must then be NULL or empty. A width that
 * is not the shape's count is MLFS_ERROR_INPUT, naming the table, the array
 * and the count. Every outcome must be observed in some unit or record,
 * in any shape: else MLFS_ERROR_INPUT with the general model's message,
 * the table standing for the file ("\nOutcome 2 of the level-2
 * outcomes in the level-2 units is missing in every unit: the model cannot
 * be estimated without it!\n"). */
MLFS_API mlfs_status mlfs_data_from_tables(const mlfs_shape* shape, const mlfs_table* units,
                                           const mlfs_table* records_R,
                                           const mlfs_table* records_C, mlfs_data** data,
                                           mlfs_error** error);
/* The names of the columns of a table, for the library's messages (a
 * fit's start-up faults, as "vrtop is constant within every school"):
 * `table` "units", "R" or "C"; `array` "id" (n 1: the name of the level-2
 * ID, for every table), "y", "w" (units only), "z" or "d" (records only),
 * with n names, one per column, n the shape's count of that array. The
 * names are copied; a later call for the same array replaces them. A
 * column without a name keeps its generic one ("z-covariate 2 of kind R",
 * "level-2 unit"). An unknown table or array, a count that is not the
 * shape's, or a NULL name is MLFS_ERROR_ARGUMENT. Give the names before
 * the fits of the data are made: the fits read them. */
MLFS_API mlfs_status mlfs_data_set_names(mlfs_data* data, const char* table, const char* array,
                                         const char* const* names, int n, mlfs_error** error);
MLFS_API void mlfs_data_free(mlfs_data* data);
/* "J" (units), "NR", "NC" (records of each kind). */
MLFS_API int mlfs_data_count(const mlfs_data* data, const char* name);

/* ---- Fit ------------------------------------------------------------ */

typedef enum mlfs_se { MLFS_SE_OPG = 0, MLFS_SE_OBSERVED = 1 } mlfs_se;

/* The loop of a fit: the scoring passes; SQUAREM cycles of passes (as
 * MLFS_ACCEL=squarem); SQUAREM cycles, then bounded Newton steps (as
 * MLFS_ACCEL=newton). */
typedef enum mlfs_loop {
    MLFS_LOOP_SCORING = 0,
    MLFS_LOOP_SQUAREM = 1,
    MLFS_LOOP_NEWTON = 2
} mlfs_loop;

/* The options of a fit. Start them from mlfs_default_options() and change
 * the fields wanted: it sets `size`, by which the library knows the fields
 * the caller's header has. A later version of the library appends fields
 * only, and takes the options of an earlier header, whose size covers fewer
 * fields, with the defaults for the rest; a size that is not that of some
 * version's options is MLFS_ERROR_ARGUMENT, as are the options of a later
 * header than the library's. */
typedef struct mlfs_options {
    size_t size;        /* sizeof(mlfs_options), as mlfs_default_options sets it */
    int threads;        /* 0: by the work of a pass, up to the cores the process may use (README: Threads) */
    mlfs_loop loop;     /* MLFS_LOOP_SCORING by default */
    mlfs_se se;         /* MLFS_SE_OBSERVED: also the observed and robust covariances */
    int max_passes;     /* 0: no limit */
    double tolerance;   /* the fit ends when the log-likelihood rises by at most this; 1e-6;
                           a finite number, 0 or more */
    int reml;           /* 0: maximum likelihood, the default; 1: REML, whose criterion (the
                           log-likelihood at the GLS fixed effects less half the log-determinant
                           of their information, plus (nalpha/2) log 2 pi: -1/2 of lme4's
                           REMLcrit) the Newton finish maximises over the covariances, so loop
                           must be MLFS_LOOP_NEWTON; the fit then reports it where the
                           log-likelihood stands (mlfs_fit_loglik) */
} mlfs_options;

/* The defaults: threads 0, loop MLFS_LOOP_SCORING, se OPG, no pass limit,
 * tolerance 1e-6, ML (reml 0), and the size of this header's options. Inline, so that
 * the size is the caller's: a library of a later version reads no field
 * the caller does not have. */
static inline mlfs_options mlfs_default_options(void) {
    mlfs_options o;
    o.size = sizeof(mlfs_options);
    o.threads = 0;
    o.loop = MLFS_LOOP_SCORING;
    o.se = MLFS_SE_OPG;
    o.max_passes = 0;
    o.tolerance = 1e-6;
    o.reml = 0;
    return o;
}

/* After each pass (and, with MLFS_LOOP_NEWTON, each Newton iteration, numbered
 * on from the passes): its number (from 1), the log-likelihood at the pass's
 * start values (at the iteration's point) and its rise over the one before. Return nonzero to stop
 * the fit (mlfs_fit_run then returns MLFS_ERROR_STOPPED; the estimates of
 * the last pass stay available). */
typedef int (*mlfs_progress)(void* user, int pass, double loglik, double rise);

/* A fit of `data` (which must outlive it) from the start values, the
 * numbers of an initial-value file: v2 (d2 x d2), alpha (nalpha), sgRR
 * (nYR x nYR) and sgCC (nYC x nYC; NULL when nYC is 0), matrices row by
 * row; one number each in the first model. NULL options are the
 * defaults. Options of a size this library does not know, or an option out
 * of range, are MLFS_ERROR_ARGUMENT (the enum fields are read as the ints
 * they hold, so any value a C caller stores is refused safely). A model the data cannot
 * identify is MLFS_ERROR_INPUT before any pass, in the names of
 * mlfs_data_set_names, checked in this order: fewer units with data than
 * npar (S2 sums one outer product of scores per unit, so its rank is at
 * most their number), or a random slope of a z-covariate that is constant
 * within every unit (among its records with an observed outcome). Should a matrix of the first pass
 * still not be positive definite (S2; the cross-products of the fixed
 * terms or of the terms of the means; the start values), mlfs_fit_step and
 * mlfs_fit_run return MLFS_ERROR_NUMERIC with a message that says what it
 * means and what to do, where the programs print the matrix. */
MLFS_API mlfs_status mlfs_fit_new(const mlfs_data* data, const double* v2, const double* alpha,
                                  const double* sgRR, const double* sgCC,
                                  const mlfs_options* options, mlfs_fit** fit,
                                  mlfs_error** error);
MLFS_API void mlfs_fit_free(mlfs_fit* fit);

/* One scoring pass. *more (when not NULL) is 1 while the fit goes on. */
MLFS_API mlfs_status mlfs_fit_step(mlfs_fit* fit, int* more, mlfs_error** error);
/* Passes until the rise is at most the tolerance or the pass limit is
 * reached; then the results of the last pass (and, with MLFS_SE_OBSERVED,
 * the two covariances). progress may be NULL. */
MLFS_API mlfs_status mlfs_fit_run(mlfs_fit* fit, mlfs_progress progress, void* user,
                                  mlfs_error** error);

/* The estimates of the last pass: alpha (nalpha), v2 (d2 x d2), sgRR (nYR
 * x nYR), sgCC (nYC x nYC, nothing when nYC is 0), row by row; any pointer
 * may be NULL. */
MLFS_API mlfs_status mlfs_fit_estimates(const mlfs_fit* fit, double* alpha, double* v2,
                                        double* sgRR, double* sgCC, mlfs_error** error);
/* The log-likelihood at the last pass's start values, its rise over the
 * pass before, and the passes run. */
MLFS_API double mlfs_fit_loglik(const mlfs_fit* fit);
MLFS_API double mlfs_fit_rise(const mlfs_fit* fit);
MLFS_API int mlfs_fit_passes(const mlfs_fit* fit);
/* With MLFS_LOOP_NEWTON: the Newton iterations (counted in mlfs_fit_passes too,
 * as in the .itr file) and the largest element of the projected gradient at
 * the end; 0 and 0 otherwise. The rank of v2 at the end of any finished
 * fit, a pivot of its factor at most 1e-4 times its largest standard
 * deviation counting as 0 (d2 before the fit); below d2, no covariances are
 * formed (mlfs_fit_covariances). */
MLFS_API int mlfs_fit_newton_iterations(const mlfs_fit* fit);
/* 1 when the fit's criterion is REML (the option reml, or a run folder whose
 * report has the line "REML criterion at convergence"): mlfs_fit_loglik is
 * then the REML log-likelihood; 0 otherwise. */
MLFS_API int mlfs_fit_reml(const mlfs_fit* fit);
MLFS_API int mlfs_fit_v2_rank(const mlfs_fit* fit);
MLFS_API double mlfs_fit_projected_gradient(const mlfs_fit* fit);
/* S2I (npar x npar), the inverse of the summed outer products of the
 * units' scores. */
MLFS_API mlfs_status mlfs_fit_S2I(const mlfs_fit* fit, double* S2I, mlfs_error** error);
/* The observed-information covariance and the robust (sandwich) one, each
 * npar x npar, at the final estimates (mlfs_fit_run with MLFS_SE_OBSERVED).
 * MLFS_ERROR_NUMERIC, with the reason, when they could not be formed. */
MLFS_API mlfs_status mlfs_fit_covariances(const mlfs_fit* fit, double* observed, double* robust,
                                          mlfs_error** error);
/* After mlfs_fit_run (with any se): the covariance of the fixed effects
 * alpha with the covariances held at their estimates, nalpha x nalpha row
 * by row in the order of alpha: the inverse of alpha's own block of the
 * observed information, sum over units of X_j' V_j^-1 X_j for the unit's
 * observed outcomes (X_j the derivatives of their means in alpha, V_j their
 * covariance). lme4's vcov(merMod) is this matrix; the alpha block of
 * mlfs_fit_covariances' observed one also allows for the uncertainty of the
 * covariances and is larger. It is formed at each call, also at a v2 below
 * full rank, and is MLFS_ERROR_NUMERIC with the reason when a covariance at
 * the estimates or the block is not positive definite. A fit of
 * mlfs_fit_read is MLFS_ERROR_ARGUMENT: its files hold the inverse of the
 * whole information, from which this block's inverse is not given exactly. */
MLFS_API mlfs_status mlfs_fit_fixed_covariance(const mlfs_fit* fit, double* out, mlfs_error** error);
/* After mlfs_fit_run: per unit (input order) its ID (J), uhat (J x d2) and
 * the conditional covariance of its level-2 vector (J x d2 x d2); per
 * record of each kind (input order) the residuals of its outcomes from its
 * unit's conditional mean, NaN for an outcome that is missing (NR x nYR,
 * NC x nYC). Any pointer may be NULL. */
MLFS_API mlfs_status mlfs_fit_units(const mlfs_fit* fit, int* id, double* uhat, double* Vu,
                                    mlfs_error** error);
MLFS_API mlfs_status mlfs_fit_residuals(const mlfs_fit* fit, double* residuals_R,
                                        double* residuals_C, mlfs_error** error);

/* Multiple imputation from a finished fit. Imputation m (1, 2, ...) takes
 * its parameters (MLFS_IMPUTE_PROPER: a draw from the large-sample normal of
 * the estimates, from the observed information, on the scale of v2's and
 * the level-1 covariances' Cholesky factors with log diagonals; a matrix
 * with a pivot within one standard error of 0 on the scale of its own
 * elements, a draw that is not a valid model drawn again; FIXED: the
 * estimates) and draws every missing outcome from its conditional normal
 * given the unit's observed data. The draws are keyed by (seed, m, level-2
 * ID): the same at any thread count and for any number of imputations
 * asked for. Writes the parameters (npar, in the layout of S2I) and every
 * outcome in input order, the observed ones as given: y2 (J x nY2), y_R
 * (NR x nYR), y_C (NC x nYC). Any output may be NULL. MLFS_ERROR_NUMERIC
 * when the observed information is not positive definite (a boundary fit)
 * for a proper imputation, with the reason (or, with many pivots near 0 at
 * once, when 10000 draws give no valid model). */
typedef enum mlfs_impute_method { MLFS_IMPUTE_PROPER = 0, MLFS_IMPUTE_FIXED = 1 } mlfs_impute_method;
MLFS_API mlfs_status mlfs_fit_impute(mlfs_fit* fit, int m, uint64_t seed, mlfs_impute_method method,
                                     double* theta, double* y2, double* y_R, double* y_C,
                                     mlfs_error** error);

/* ---- Labels: the names of the parameters ---------------------------- */

/* The names of the parameters, one scheme for every front end and for
 * mlfs_summary, in the caller's names of mlfs_data_set_names where given
 * (read when the fit is made), else the generic ones (which mlfs_summary
 * prints). In the first model, generic and with names:
 *   "R fixed d1"                 "R fixed girl"       d-covariate 1 of kind R
 *   "R intercept ~ 1"            "R intercept ~ 1"    the mean of a unit's
 *   "R slope z1 ~ w2"            "R slope ses ~ size" coefficients: weight on
 *                                                     1 or on a covariate of w
 *   "Y2 ~ w1"                    "Y2 ~ size"          the level-2 outcome's mean
 *   "cov(R intercept, R slope z1)"                    v2
 *   "var(R level-1 error)"                            sgRR (sgCC: "C ...")
 * With several outcomes in a kind each is numbered, or named in brackets
 * when given a name: "R2 intercept ~ 1" or "R[math] intercept ~ 1",
 * "cov(R1, R2 level-1 errors)" or "cov(R[read], R[math] level-1 errors)";
 * the level-2 outcomes "Y2_1", "Y2_2" or "Y2[score]". A kind with one
 * outcome, and one level-2 outcome, keep "R", "C" and "Y2".
 *
 * mlfs_fit_label: label i (from 0) of the npar, in the order of S2I; NULL
 * for i out of range or a NULL fit. mlfs_fit_label_block: its block, one
 * of "R fixed", "C fixed", "R coefficient means", "C coefficient means",
 * "Y2 mean", "v2", "sgRR", "sgCC". mlfs_fit_v2_row: the name of row i of
 * the d2 of v2 (and of uhat, mlfs_fit_units), as "R slope ses"; NULL out
 * of range. The strings are the fit's, valid while it is. */
MLFS_API const char* mlfs_fit_label(const mlfs_fit* fit, int i);
MLFS_API const char* mlfs_fit_label_block(const mlfs_fit* fit, int i);
MLFS_API const char* mlfs_fit_v2_row(const mlfs_fit* fit, int i);
/* The same of a shape, with the generic names (no data needed: the names
 * of the numbers of a program's run); the strings are the shape's. */
MLFS_API const char* mlfs_shape_label(const mlfs_shape* shape, int i);
MLFS_API const char* mlfs_shape_label_block(const mlfs_shape* shape, int i);
MLFS_API const char* mlfs_shape_v2_row(const mlfs_shape* shape, int i);
/* ---- A fit read from a run folder ----------------------------------- */

/* A fit made from the folder `dir` of a finished run of an estimator
 * program (mlfs_sim, mlfs_w, mlfs --profile) of `shape`: its files
 * <name>.out (the report), .itr, .alp, .v2, .sgRR, .sgCC (not with nYC 0),
 * .S2I, l2res.out, l1Rres.out, l1Cres.out (not with nYC 0) and, when
 * present, .vcov_observed and .vcov_robust, <name> the shape's name.
 * `console` is the text the program printed (NULL when the caller has
 * none): it holds the counts of MLFS_ACCEL=squarem and why the
 * covariance files were not written. The numbers are the doubles the
 * files' decimal text stands for (the programs print %15.10f, the
 * covariance files %24.16e, which give back the doubles written). A file
 * that is missing or cut, holds another count of numbers or a token that
 * is not a number, a pass count or a unit result file that does not agree
 * with the report, or a covariance file whose first line does not hold the
 * hash of the final-value files here (one of another run) is
 * MLFS_ERROR_INPUT, naming the file as dir/file ("<dir>/l2res.out holds 9
 * lines, but sim.out reports 10 level-2 units: it comes from another run,
 * or the run did not finish writing it"). The shape must outlive the fit.
 *
 * What a read fit answers, from the files:
 *   mlfs_fit_estimates, mlfs_fit_S2I   the final values and S2I as written
 *   mlfs_fit_loglik, mlfs_fit_rise     newlogl and newlogl-logl of the
 *                                      report, as printed (%f)
 *   mlfs_fit_passes                    the .itr file
 *   mlfs_fit_newton_iterations, mlfs_fit_projected_gradient  the report's
 *                                      Newton line (its gradient as printed,
 *                                      %g), 0 and 0 without one
 *   mlfs_fit_v2_rank                   the rank line of a Newton finish (d2
 *                                      with a Newton line and no rank line);
 *                                      else the rule of the Newton finish on
 *                                      v2 as written
 *   mlfs_fit_cycles                    the Newton line, or the console's
 *                                      MLFS_ACCEL=squarem line
 *   mlfs_fit_covariances               the two files; MLFS_ERROR_NUMERIC
 *                                      when they are not there, with the
 *                                      console's line saying why, or which
 *                                      files are missing
 *   mlfs_fit_count                     the report's counts
 *   mlfs_fit_units                     per unit in the order of l2res.out
 *                                      (the program's order of units, not
 *                                      the input order) its ID and uhat, J
 *                                      of them (mlfs_fit_count "J"); the
 *                                      files hold no Vu: a Vu that is not
 *                                      NULL is MLFS_ERROR_ARGUMENT
 *   mlfs_fit_residuals                 the residuals of the OBSERVED records
 *                                      only (those with an observed outcome),
 *                                      in the order of l1Rres.out and
 *                                      l1Cres.out: n1Rval x nYR and n1Cval x
 *                                      nYC (mlfs_fit_count), not every record
 *                                      in input order; in the general model
 *                                      a missing outcome of such a record
 *                                      has the residual 0, as written
 *   mlfs_fit_records                   those records' IDs and outcomes too
 * What needs the data is MLFS_ERROR_ARGUMENT with a message that says so:
 * mlfs_fit_step, mlfs_fit_run, mlfs_fit_impute, mlfs_fit_fixed_covariance. */
MLFS_API mlfs_status mlfs_fit_read(const mlfs_shape* shape, const char* dir, const char* console,
                                   mlfs_fit** fit, mlfs_error** error);
/* 1 for a fit of mlfs_fit_read, 0 for one of mlfs_fit_new (and NULL). */
MLFS_API int mlfs_fit_is_read(const mlfs_fit* fit);
/* The data counts of the report, by name: "J", "NR", "NC" (units and
 * records of each kind), "n1Rval", "n1Cval", "n2val" (observed kind-R
 * records, kind-C records, level-2 values), "maxn1R", "maxn1C" (most
 * records of a kind in one unit); for a fit of mlfs_fit_new those of its
 * data. -1 for another name or a NULL fit. */
MLFS_API int mlfs_fit_count(const mlfs_fit* fit, const char* name);
/* The SQUAREM cycles of MLFS_LOOP_SQUAREM, or of the warm start of
 * MLFS_LOOP_NEWTON, and their fallbacks (when `fallbacks` is not NULL);
 * -1 (fallbacks -1) for the scoring passes, for a fit not yet run, and for
 * a read fit whose loop's line is not known (a SQUAREM run read without
 * its console). */
MLFS_API int mlfs_fit_cycles(const mlfs_fit* fit, int* fallbacks);
/* A read fit's lines of l1Rres.out (kind "R") or l1Cres.out ("C"): per
 * observed record the level-2 ID of its unit (n), its outcomes (n x nY)
 * and residuals (n x nY) as written, n = mlfs_fit_count "n1Rval" or
 * "n1Cval"; any pointer may be NULL. MLFS_ERROR_ARGUMENT for a fit of
 * mlfs_fit_new (mlfs_fit_residuals gives every record's) or another
 * kind. */
MLFS_API mlfs_status mlfs_fit_records(const mlfs_fit* fit, const char* kind, int* id, double* y,
                                      double* residuals, mlfs_error** error);

/* ---- The model of a data frame; the means of records --------------- */

/* Which columns of a model matrix belong to the units: X is n rows by p
 * columns, column by column (column j at X + j*n), unit[r] the unit of row
 * r (0 .. units-1, the caller's codes of its IDs). varies[j] is the first
 * row (from 0) whose value differs from the first row of its unit (two
 * NaNs are equal; 0.0 and -0.0 are equal), -1 when column j takes one
 * value within every unit. Time O(n p). A negative n or p, units below 1
 * with rows, a NULL array that is needed (X with n and p above 0, unit
 * with n above 0, varies with p above 0) or a code out of range (naming
 * the row, from 1, and the code) is MLFS_ERROR_ARGUMENT. */
MLFS_API mlfs_status mlfs_unit_varies(int n, int p, const double* X, const int* unit,
                                      int units, int* varies, mlfs_error** error);

/* The means of records of kind `kind` ("R" or "C") under a finished fit:
 * `records` a table of the kind (id, z, d; y not read), `offset` NULL or
 * one number per record added to every outcome's mean, `units` the units
 * the records name (id, w; y not read), or NULL for the fit's own units.
 * level 0: the fixed part, d'beta + z'(W gamma); level 1: plus the unit's
 * conditional deviations uhat, 0 for an ID the fit does not hold. out:
 * n x nY, row by row. A record whose ID is not among the units is
 * MLFS_ERROR_INPUT naming the table, the row (from 1) and the ID; so are a
 * repeated ID of the units, a width of a table that is not the shape's
 * count, and a covariate or offset that is not finite. A fit read from a
 * run folder holds no data: its units NULL is MLFS_ERROR_ARGUMENT. The
 * sums run in a fixed order: per record and outcome s, the sum over the
 * d-covariates in column order of d alpha, from 0; eta = offset + s; then
 * for each coefficient c in order (the intercept, z1, ...) eta = eta +
 * z_c (m_c + u_c), m_c the sum over its design's terms in the order of
 * alpha of X2 alpha, from 0, and u_c its column of uhat (0 at level 0). */
MLFS_API mlfs_status mlfs_fit_predict(const mlfs_fit* fit, const char* kind,
                                      const mlfs_table* records, const double* offset,
                                      const mlfs_table* units, int level, double* out,
                                      mlfs_error** error);

/* ---- Numbers of a data file ----------------------------------------- */

/* The white-space separated tokens of the file `path`, each read as the
 * programs read a number of a data file (the nearest double; a sign '+',
 * an exponent and the forms of strtod taken), NaN for a token that is not
 * a finite number (a missing mark as "." or "NA", a word, "inf"). *numbers
 * receives a new array of *count numbers (NULL when the file has none),
 * which the caller releases with mlfs_numbers_free. A file that cannot be
 * opened or read is MLFS_ERROR_INPUT. */
MLFS_API mlfs_status mlfs_read_numbers(const char* path, double** numbers, size_t* count,
                                       mlfs_error** error);
MLFS_API void mlfs_numbers_free(double* numbers);

/* ---- Boundary check ------------------------------------------------- */

/* Whether a fit lies on or near the boundary of the parameter space, where
 * v2 is singular, by the rules of mlfs_summary: "boundary (singular) fit"
 * when a variance in v2 is not positive, its smallest eigenvalue is below
 * 1e-4 times its largest, or a correlation in v2 is within 1e-3 of -1 or 1;
 * else "near the boundary" when the smallest eigenvalue is less than 1.96
 * of its standard errors from 0 (by the delta method from the v2 block of
 * V). Rows and positions count from 0. */
typedef struct mlfs_boundary {
    size_t size;               /* sizeof(mlfs_boundary), as mlfs_boundary_init sets it */
    const char* flag;          /* "boundary (singular) fit", "near the boundary" or NULL
                                  (static text) */
    int nonpositive_variance;  /* the first row of v2 whose variance is not positive, or -1 */
    int ratio_flag, correlation_flag, eigen_se_flag;  /* 1 where each rule holds, else 0 */
    double min_eigen, max_eigen;  /* the extreme eigenvalues of v2 */
    double eigen_ratio;        /* min_eigen / max_eigen, 0 when max_eigen <= 0 */
    double min_eigen_se;       /* NaN when its variance from V is not positive */
    double max_abs_cor;        /* the largest |correlation| off the diagonal of v2; 0 with no
                                  pair, or with a variance not positive */
    int max_cor_i, max_cor_j;  /* its row and column, i < j; -1 with no such pair */
    int nonpositive_count;     /* the positions k where V[k][k] is not positive */
} mlfs_boundary;

/* A result to pass to mlfs_boundary_check: `size` set, by which the library
 * knows the fields the caller's header has (a later version appends fields
 * only), and the rest as with nothing found. Inline, so that the size is
 * the caller's. */
static inline mlfs_boundary mlfs_boundary_init(void) {
    mlfs_boundary b;
    b.size = sizeof(mlfs_boundary);
    b.flag = NULL;
    b.nonpositive_variance = -1;
    b.ratio_flag = 0;
    b.correlation_flag = 0;
    b.eigen_se_flag = 0;
    b.min_eigen = 0.0;
    b.max_eigen = 0.0;
    b.eigen_ratio = 0.0;
    b.min_eigen_se = 0.0;
    b.max_abs_cor = 0.0;
    b.max_cor_i = -1;
    b.max_cor_j = -1;
    b.nonpositive_count = 0;
    return b;
}

/* The check of v2 (d2 x d2, row by row; its upper triangle is read) against
 * V (npar x npar), the covariance of the estimates that the standard errors
 * come from, in the layout of S2I (alpha, nalpha of them, then the distinct
 * elements of v2, ...). Writes *out and, when `nonpositive` is not NULL
 * (npar ints), the nonpositive_count positions whose diagonal of V is not
 * positive, ascending. d2 from 1 to the largest order of v2 a shape can
 * have (76), nalpha from 0 and npar at least nalpha + d2 (d2 + 1) / 2, else
 * MLFS_ERROR_ARGUMENT; so is a NULL v2, V or out, or an out whose size is
 * not that of some version's mlfs_boundary (start it from
 * mlfs_boundary_init()). */
MLFS_API mlfs_status mlfs_boundary_check(int d2, const double* v2, int npar, int nalpha,
                                         const double* V, mlfs_boundary* out, int* nonpositive,
                                         mlfs_error** error);

/* The 0.975 quantile of the standard normal distribution, the double that
 * the boundary check and mlfs_summary's 95% Wald intervals (estimate -/+ it
 * times the standard error) take, so that a front end's intervals are
 * theirs. */
MLFS_API double mlfs_z975(void);

#ifdef __cplusplus
}
#endif

#endif /* MLFS_MLFS_H */
