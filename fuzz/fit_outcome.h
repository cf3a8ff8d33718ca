// What the C-interface fuzz targets require of a call's outcome, and a short
// fit of data they have made: the checks both targets share.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "mlfs/mlfs.h"

namespace fuzz {

// MLFS_FUZZ_VERBOSE set: print the outcome of each call on standard error.
inline bool verbose() {
    static const bool on = std::getenv("MLFS_FUZZ_VERBOSE") != nullptr;
    return on;
}

inline void report(const char* call, mlfs_status s, const mlfs_error* error) {
    if (verbose()) std::fprintf(stderr, "%s: status %d %s\n", call, s, s == MLFS_OK ? "" : mlfs_error_message(error));
}

[[noreturn]] inline void finding(const char* target, const std::string& what) {
    std::fprintf(stderr, "\n*** %s fuzz target: %s\n", target, what.c_str());
    std::abort();
}

// A failed call returns one of the listed statuses and an error that holds
// it and one of the core's messages: text with a line that ends in '!' (a
// message of the library's own, not a bare exception's what(); a matrix that
// is not positive definite may follow it, as the programs print it), or one
// of the library's sentences in the model's terms (the checks before the
// first pass and the first pass's faults), which end in '.'.
inline void check_failure(const char* target, const char* call, mlfs_status s, const mlfs_error* error,
                          std::initializer_list<mlfs_status> allowed) {
    bool known = false;
    for (mlfs_status a : allowed) known = known || s == a;
    const std::string message = mlfs_error_message(error);
    if (!known) finding(target, std::string(call) + " returned status " + std::to_string(s) + ": " + message);
    if (error == nullptr || mlfs_error_status(error) != s)
        finding(target, std::string(call) + " failed without an error of its status");
    const size_t last = message.find_last_not_of('\n');
    const bool sentence = last != std::string::npos && last > 0 && message[last] == '.';
    // An argument the C interface refuses (a count or width out of range) has
    // the interface's own message, of any form but empty.
    const bool argument = s == MLFS_ERROR_ARGUMENT && !message.empty();
    if (message.find("!\n") == std::string::npos && !sentence && !argument)
        finding(target, std::string(call) + " failed with a message not of the core's form: " + message);
}

// A failed call that may end with any message (not only the core's).
inline void check_status(const char* target, const char* call, mlfs_status s, const mlfs_error* error,
                         std::initializer_list<mlfs_status> allowed) {
    bool known = false;
    for (mlfs_status a : allowed) known = known || s == a;
    if (!known) finding(target, std::string(call) + " returned status " + std::to_string(s) + ": " +
                                    mlfs_error_message(error));
    if (s != MLFS_OK && (error == nullptr || mlfs_error_status(error) != s || *mlfs_error_message(error) == '\0'))
        finding(target, std::string(call) + " failed without an error of its status and a message");
}

// The start values and options of a short fit.
struct FitStart {
    std::vector<double> v2, alpha, sgRR, sgCC;
    mlfs_options options;
};

// Identity covariances and a zero alpha, a fit of at most two scoring passes.
inline FitStart plain_start(const mlfs_shape* shape) {
    const int d2 = mlfs_shape_size(shape, "d2"), nYR = mlfs_shape_size(shape, "nYR");
    const int nYC = mlfs_shape_size(shape, "nYC");
    auto identity = [](int n) {
        std::vector<double> m(static_cast<size_t>(n) * n, 0.0);
        for (int i = 0; i < n; ++i) m[static_cast<size_t>(i) * n + i] = 1.0;
        return m;
    };
    FitStart s{identity(d2), std::vector<double>(static_cast<size_t>(mlfs_shape_size(shape, "nalpha")), 0.0),
               identity(nYR), identity(nYC), mlfs_default_options()};
    s.options.threads = 1;
    s.options.max_passes = 2;
    return s;
}

// A fit of `data` from `start`, then every result getter, with the outcomes
// each may have. Frees what it makes.
inline void short_fit(const char* target, const mlfs_shape* shape, const mlfs_data* data, const FitStart& start) {
    mlfs_fit* fit = nullptr;
    mlfs_error* error = nullptr;
    const int nYC = mlfs_shape_size(shape, "nYC");
    // Arrays of one element at least, so that none is NULL for a width of 0.
    auto at_least_one = [](const std::vector<double>& v) { return v.empty() ? std::vector<double>(1, 0.0) : v; };
    const std::vector<double> v2 = at_least_one(start.v2), alpha = at_least_one(start.alpha),
                              sgRR = at_least_one(start.sgRR), sgCC = at_least_one(start.sgCC);
    mlfs_status s = mlfs_fit_new(data, v2.data(), alpha.data(), sgRR.data(), nYC > 0 ? sgCC.data() : nullptr,
                                 &start.options, &fit, &error);
    report("mlfs_fit_new", s, error);
    if (s != MLFS_OK) {
        check_failure(target, "mlfs_fit_new", s, error, {MLFS_ERROR_INPUT, MLFS_ERROR_NUMERIC});
        if (fit != nullptr) finding(target, "mlfs_fit_new failed but gave a fit");
        mlfs_error_free(error);
        return;
    }
    s = mlfs_fit_run(fit, nullptr, nullptr, &error);
    report("mlfs_fit_run", s, error);
    if (s != MLFS_OK) check_failure(target, "mlfs_fit_run", s, error, {MLFS_ERROR_NUMERIC});
    mlfs_error_free(error);
    error = nullptr;
    const bool ran = s == MLFS_OK;
    const int passes = mlfs_fit_passes(fit);
    if (ran && (passes < 1 || (start.options.max_passes > 0 && passes > start.options.max_passes)))
        finding(target, "a fit ran " + std::to_string(passes) + " passes");

    auto size = [&](const char* name) { return static_cast<size_t>(mlfs_shape_size(shape, name)); };
    auto count = [&](const char* name) { return static_cast<size_t>(mlfs_data_count(data, name)); };
    const size_t d2 = size("d2"), npar = size("npar"), nY2 = size("nY2"), nYR = size("nYR");
    const size_t J = count("J"), NR = count("NR"), NC = count("NC");
    std::vector<double> a(size("nalpha") + 1), v(d2 * d2 + 1), sR(nYR * nYR + 1), sC(size("nYC") * size("nYC") + 1);
    std::vector<double> S2I(npar * npar + 1), observed(npar * npar + 1), robust(npar * npar + 1);
    std::vector<int> id(J + 1);
    std::vector<double> uhat(J * d2 + 1), Vu(J * d2 * d2 + 1), rR(NR * nYR + 1), rC(NC * size("nYC") + 1);
    std::vector<double> theta(npar + 1), y2(J * nY2 + 1), yR(NR * nYR + 1), yC(NC * size("nYC") + 1);
    auto expect = [&](const char* call, mlfs_status got, std::initializer_list<mlfs_status> allowed) {
        report(call, got, error);
        check_status(target, call, got, error, allowed);
        mlfs_error_free(error);
        error = nullptr;
    };
    expect("mlfs_fit_estimates", mlfs_fit_estimates(fit, a.data(), v.data(), sR.data(), sC.data(), &error), {MLFS_OK});
    (void)mlfs_fit_loglik(fit);
    (void)mlfs_fit_rise(fit);
    const int rank = mlfs_fit_v2_rank(fit);
    if (rank < 0 || static_cast<size_t>(rank) > d2) finding(target, "v2's rank is " + std::to_string(rank));
    if (mlfs_fit_newton_iterations(fit) < 0) finding(target, "a negative count of Newton iterations");
    (void)mlfs_fit_projected_gradient(fit);
    expect("mlfs_fit_S2I", mlfs_fit_S2I(fit, S2I.data(), &error), {MLFS_OK});
    if (ran && start.options.se == MLFS_SE_OBSERVED)
        expect("mlfs_fit_covariances", mlfs_fit_covariances(fit, observed.data(), robust.data(), &error),
               {MLFS_OK, MLFS_ERROR_NUMERIC});
    const std::initializer_list<mlfs_status> formed = {MLFS_OK};
    const std::initializer_list<mlfs_status> unformed = {MLFS_ERROR_ARGUMENT};
    expect("mlfs_fit_units", mlfs_fit_units(fit, id.data(), uhat.data(), Vu.data(), &error), ran ? formed : unformed);
    expect("mlfs_fit_residuals", mlfs_fit_residuals(fit, rR.data(), rC.data(), &error), ran ? formed : unformed);
    if (ran) {
        expect("mlfs_fit_impute (fixed)",
               mlfs_fit_impute(fit, 1, 7, MLFS_IMPUTE_FIXED, theta.data(), y2.data(), yR.data(), yC.data(), &error),
               {MLFS_OK, MLFS_ERROR_NUMERIC});
        expect("mlfs_fit_impute (proper)",
               mlfs_fit_impute(fit, 2, 7, MLFS_IMPUTE_PROPER, theta.data(), y2.data(), yR.data(), yC.data(), &error),
               {MLFS_OK, MLFS_ERROR_NUMERIC});
    }
    mlfs_fit_free(fit);
}

}  // namespace fuzz
