// The package's entry points into the estimator's C interface
// (include/mlfs/mlfs.h): the sizes of a shape, and a fit of tables in
// memory to the end. The arrays come in as C-ordered numpy arrays and the
// results go back as new ones; the handles live in this frame only, freed
// on every way out. The fit runs without the GIL, which the callback after
// each pass takes back to report progress and to see a pending
// KeyboardInterrupt (also in a thread other than the main one). Imputations
// asked for are drawn from the finished fit, also without the GIL, before
// its handle goes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mlfs/mlfs.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Ints = py::array_t<int, py::array::c_style | py::array::forcecast>;

struct ShapeFree { void operator()(mlfs_shape* s) const { mlfs_shape_free(s); } };
struct DataFree { void operator()(mlfs_data* d) const { mlfs_data_free(d); } };
struct FitFree { void operator()(mlfs_fit* f) const { mlfs_fit_free(f); } };
struct ErrorFree { void operator()(mlfs_error* e) const { mlfs_error_free(e); } };
using Shape = std::unique_ptr<mlfs_shape, ShapeFree>;

// The message of a fault without the blank lines the programs put around it.
std::string message_of(const mlfs_error* error) {
    std::string text = error != nullptr ? mlfs_error_message(error) : "unknown fault";
    const size_t b = text.find_first_not_of('\n');
    const size_t e = text.find_last_not_of('\n');
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// A fault of the library as the Python exception of its kind: input and
// arguments ValueError, memory MemoryError, numbers RuntimeError.
[[noreturn]] void raise(mlfs_error* error) {
    std::unique_ptr<mlfs_error, ErrorFree> owned(error);
    const std::string text = message_of(error);
    switch (error != nullptr ? mlfs_error_status(error) : MLFS_ERROR_NUMERIC) {
        case MLFS_ERROR_ARGUMENT:
        case MLFS_ERROR_INPUT: throw py::value_error(text);
        case MLFS_ERROR_MEMORY: throw std::bad_alloc();
        default: throw std::runtime_error(text);
    }
}

Shape shape_of(const std::string& name, const std::string& text) {
    mlfs_shape* shape = nullptr;
    mlfs_error* error = nullptr;
    if (mlfs_shape_from_text(name.c_str(), text.c_str(), &shape, &error) != MLFS_OK) raise(error);
    return Shape(shape);
}

const char* const kSizes[] = {"nY2", "nYR", "nYC", "nW2", "nZR", "nDR", "nZC", "nDC", "qR",
                              "qC",  "d2",  "nalpha", "nv2", "nsR", "nsC", "npar", "general"};

py::dict sizes_of(const mlfs_shape* shape) {
    py::dict out;
    for (const char* key : kSizes) out[key] = mlfs_shape_size(shape, key);
    return out;
}

// The arrays of one table, kept alive while the library reads them, and
// the names of its columns (array "id", "y", ... and its names).
struct Table {
    Ints id;
    Doubles y, w, z, d;
    mlfs_table view{};
    std::vector<std::pair<std::string, std::vector<std::string>>> names;
};

const double* data_or_null(const Doubles& a) { return a.size() == 0 ? nullptr : a.data(); }
int width(const Doubles& a) { return a.ndim() == 2 ? static_cast<int>(a.shape(1)) : 0; }

// A table from a dict with "id" (n) and, where the table has them, "y",
// "w", "z", "d" (n x width, C order).
Table table_of(const py::dict& t) {
    Table out;
    out.id = t["id"].cast<Ints>();
    auto matrix = [&](const char* key) {
        return t.contains(key) ? t[key].cast<Doubles>() : Doubles(std::vector<py::ssize_t>{0, 0});
    };
    out.y = matrix("y");
    out.w = matrix("w");
    out.z = matrix("z");
    out.d = matrix("d");
    out.view.n = static_cast<int>(out.id.size());
    out.view.id = out.id.size() == 0 ? nullptr : out.id.data();
    out.view.y = data_or_null(out.y);
    out.view.w = data_or_null(out.w);
    out.view.z = data_or_null(out.z);
    out.view.d = data_or_null(out.d);
    out.view.ny = width(out.y);
    out.view.nw = width(out.w);
    out.view.nz = width(out.z);
    out.view.nd = width(out.d);
    if (t.contains("names"))
        for (const auto& item : t["names"].cast<py::dict>()) {
            std::vector<std::string> names;
            for (const py::handle n : item.second) names.push_back(n.cast<std::string>());
            out.names.emplace_back(item.first.cast<std::string>(), std::move(names));
        }
    return out;
}

// SIGINT for fits in threads other than the main one. Python runs its
// signal handlers in the main thread only, so PyErr_CheckSignals in another
// thread never sees an interrupt. A handler of the process's own, chained
// in front of Python's (which it then calls, so the main thread sees the
// signal as before), counts the SIGINTs; a fit notes the count when it
// starts, and one that finds it changed after a pass stops with
// KeyboardInterrupt, as a fit in the main thread does, while Python's
// handler for SIGINT is its default (the one that raises KeyboardInterrupt).
// Python puts its own handler back whenever signal.signal is called, so the
// chain is checked at the start of each fit.
std::atomic<unsigned long> sigint_count{0};

#ifndef _WIN32
struct sigaction sigint_next;  // the handler chained to, set before ours is installed
std::mutex sigint_mutex;

extern "C" void count_sigint(int signum, siginfo_t* info, void* context) {
    sigint_count.fetch_add(1, std::memory_order_relaxed);
    if (sigint_next.sa_flags & SA_SIGINFO) sigint_next.sa_sigaction(signum, info, context);
    else if (sigint_next.sa_handler != SIG_DFL && sigint_next.sa_handler != SIG_IGN)
        sigint_next.sa_handler(signum);
}

// Puts count_sigint in front of the process's SIGINT handler when that is a
// function (not the default action, which ends the process, nor ignoring).
void chain_sigint() {
    std::lock_guard<std::mutex> lock(sigint_mutex);
    struct sigaction now {};
    if (sigaction(SIGINT, nullptr, &now) != 0) return;
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == count_sigint) return;
    if (!(now.sa_flags & SA_SIGINFO) && (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN))
        return;
    sigint_next = now;
    struct sigaction ours = now;
    ours.sa_flags |= SA_SIGINFO;
    ours.sa_sigaction = count_sigint;
    sigaction(SIGINT, &ours, nullptr);
}
#else
void chain_sigint() {}
#endif

// Whether Python's handler for SIGINT is its default, KeyboardInterrupt.
bool sigint_interrupts() {
    py::module_ signal = py::module_::import("signal");
    return signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
}

// The names of a table's columns, for the library's messages.
void give_names(mlfs_data* data, const char* table, const Table& t) {
    for (const auto& [array, names] : t.names) {
        if (names.empty()) continue;
        std::vector<const char*> p;
        for (const std::string& n : names) p.push_back(n.c_str());
        mlfs_error* error = nullptr;
        if (mlfs_data_set_names(data, table, array.c_str(), p.data(), static_cast<int>(p.size()),
                                &error) != MLFS_OK)
            raise(error);
    }
}

// After each pass, with the GIL: the caller's progress function, then the
// signal handlers (in the main thread) or the count of SIGINTs since the fit
// started (in another). An exception of either stops the fit and is raised
// once the run has returned.
struct Progress {
    py::object report;  // None or report(pass, loglik, rise)
    std::optional<py::error_already_set> raised;
    unsigned long sigints = sigint_count.load();  // SIGINTs before the fit
};

int on_pass(void* user, int pass, double loglik, double rise) {
    auto* p = static_cast<Progress*>(user);
    py::gil_scoped_acquire gil;
    try {
        if (!p->report.is_none()) p->report(pass, loglik, rise);
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (sigint_count.load() != p->sigints && sigint_interrupts()) {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
            throw py::error_already_set();
        }
    } catch (py::error_already_set& e) {
        p->raised.emplace(std::move(e));
        return 1;
    }
    return 0;
}

Doubles doubles(py::ssize_t n) { return Doubles(std::vector<py::ssize_t>{n}); }
Doubles doubles(py::ssize_t rows, py::ssize_t cols) {
    return Doubles(std::vector<py::ssize_t>{rows, cols});
}

// A fit of the tables from the start values (flat, matrices row by row) to
// the end by the loop `loop` (the library's mlfs_loop: 0 scoring passes, 1
// SQUAREM cycles, 2 SQUAREM cycles then the Newton finish): a dict of the
// estimates, the log-likelihood, rise and passes (Newton iterations
// included), the Newton iterations, the rank of v2 and the projected
// gradient at the end (None but for the Newton finish), S2I, the units'
// IDs, uhat and Vu, the records' residuals, and the observed and robust
// covariances (None, with the reason in se_failure, when they were not
// asked for or could not be formed). With impute_m > 0
// also "imputations": theta (M x npar) and the outcomes of imputations 1 ..
// M in input order, y2 (M x J x nY2), y_R (M x NR x nYR), y_C (M x NC x
// nYC); None otherwise.
py::dict fit(const std::string& name, const std::string& text, const py::dict& units,
             const py::dict& records_R, const py::object& records_C, const py::dict& start,
             int threads, int loop, bool observed, int max_passes,
             const py::object& progress, int impute_m, uint64_t impute_seed, int impute_method) {
    if (impute_m < 0) throw py::value_error("impute_m must be 0 (no imputations) or more");
    if (loop < 0 || loop > 2)
        throw py::value_error("loop must be 0 (scoring passes), 1 (SQUAREM) or 2 (Newton finish)");
    if (impute_method != MLFS_IMPUTE_PROPER && impute_method != MLFS_IMPUTE_FIXED)
        throw py::value_error("impute_method must be 0 (proper) or 1 (fixed)");
    Shape shape = shape_of(name, text);
    Table t2 = table_of(units), tR = table_of(records_R);
    std::optional<Table> tC;
    if (!records_C.is_none()) tC = table_of(records_C.cast<py::dict>());
    mlfs_error* error = nullptr;
    mlfs_data* data_raw = nullptr;
    if (mlfs_data_from_tables(shape.get(), &t2.view, &tR.view, tC ? &tC->view : nullptr,
                              &data_raw, &error) != MLFS_OK)
        raise(error);
    std::unique_ptr<mlfs_data, DataFree> data(data_raw);
    give_names(data.get(), "units", t2);
    give_names(data.get(), "R", tR);
    if (tC) give_names(data.get(), "C", *tC);

    mlfs_options o = mlfs_default_options();
    o.threads = threads;
    o.loop = static_cast<mlfs_loop>(loop);
    o.se = observed ? MLFS_SE_OBSERVED : MLFS_SE_OPG;
    o.max_passes = max_passes;
    const Doubles v2 = start["v2"].cast<Doubles>(), alpha = start["alpha"].cast<Doubles>(),
                  sgRR = start["sgRR"].cast<Doubles>(), sgCC = start["sgCC"].cast<Doubles>();
    mlfs_fit* fit_raw = nullptr;
    if (mlfs_fit_new(data.get(), v2.data(), alpha.data(), sgRR.data(), data_or_null(sgCC), &o,
                     &fit_raw, &error) != MLFS_OK)
        raise(error);
    std::unique_ptr<mlfs_fit, FitFree> f(fit_raw);

    chain_sigint();
    Progress p{progress, std::nullopt};
    mlfs_status run;
    {
        py::gil_scoped_release nogil;
        run = mlfs_fit_run(f.get(), on_pass, &p, &error);
    }
    if (p.raised) {
        mlfs_error_free(error);
        throw std::move(*p.raised);
    }
    if (run != MLFS_OK) raise(error);

    auto size = [&](const char* key) { return static_cast<py::ssize_t>(mlfs_shape_size(shape.get(), key)); };
    const py::ssize_t nalpha = size("nalpha"), d2 = size("d2"), nYR = size("nYR"),
                      nYC = size("nYC"), npar = size("npar");
    const py::ssize_t J = mlfs_data_count(data.get(), "J"), NR = mlfs_data_count(data.get(), "NR"),
                      NC = mlfs_data_count(data.get(), "NC");
    Doubles a = doubles(nalpha), v = doubles(d2, d2), sR = doubles(nYR, nYR), sC = doubles(nYC, nYC);
    Doubles S2I = doubles(npar, npar), uhat = doubles(J, d2);
    Doubles Vu(std::vector<py::ssize_t>{J, d2, d2});
    Doubles rR = doubles(NR, nYR), rC = doubles(NC, nYC);
    Ints id(std::vector<py::ssize_t>{J});
    if (mlfs_fit_estimates(f.get(), a.mutable_data(), v.mutable_data(), sR.mutable_data(),
                           nYC > 0 ? sC.mutable_data() : nullptr, &error) != MLFS_OK ||
        mlfs_fit_S2I(f.get(), S2I.mutable_data(), &error) != MLFS_OK ||
        mlfs_fit_units(f.get(), id.mutable_data(), uhat.mutable_data(), Vu.mutable_data(),
                       &error) != MLFS_OK ||
        mlfs_fit_residuals(f.get(), rR.mutable_data(), NC > 0 ? rC.mutable_data() : nullptr,
                           &error) != MLFS_OK)
        raise(error);

    py::dict out;
    py::object obs = py::none(), rob = py::none();
    std::string why = observed ? "" : "not asked for (se=\"opg\")";
    if (observed) {
        Doubles O = doubles(npar, npar), R = doubles(npar, npar);
        if (mlfs_fit_covariances(f.get(), O.mutable_data(), R.mutable_data(), &error) == MLFS_OK) {
            obs = O;
            rob = R;
        } else {
            why = message_of(error);
            mlfs_error_free(error);
        }
    }
    out["alpha"] = a;
    out["v2"] = v;
    out["sgRR"] = sR;
    out["sgCC"] = sC;
    out["loglik"] = mlfs_fit_loglik(f.get());
    out["rise"] = mlfs_fit_rise(f.get());
    out["passes"] = mlfs_fit_passes(f.get());
    out["newton_iterations"] = mlfs_fit_newton_iterations(f.get());
    out["v2_rank"] = mlfs_fit_v2_rank(f.get());
    out["projected_gradient"] =
        loop == 2 ? py::object(py::float_(mlfs_fit_projected_gradient(f.get()))) : py::none();
    out["S2I"] = S2I;
    out["id"] = id;
    out["uhat"] = uhat;
    out["Vu"] = Vu;
    out["residuals_R"] = rR;
    out["residuals_C"] = rC;
    out["observed"] = obs;
    out["robust"] = rob;
    out["se_failure"] = why;
    out["imputations"] = py::none();
    if (impute_m > 0) {
        const py::ssize_t M = impute_m, nY2 = size("nY2");
        Doubles theta = doubles(M, npar);
        Doubles y2(std::vector<py::ssize_t>{M, J, nY2});
        Doubles yR(std::vector<py::ssize_t>{M, NR, nYR});
        Doubles yC(std::vector<py::ssize_t>{M, NC, nYC});
        double* const t = theta.mutable_data();
        double* const o2 = y2.mutable_data();
        double* const oR = yR.mutable_data();
        double* const oC = yC.mutable_data();
        const auto method = static_cast<mlfs_impute_method>(impute_method);
        mlfs_status status = MLFS_OK;
        {
            py::gil_scoped_release nogil;
            for (py::ssize_t k = 0; k < M && status == MLFS_OK; ++k)
                status = mlfs_fit_impute(f.get(), static_cast<int>(k + 1), impute_seed, method,
                                         t + k * npar, nY2 > 0 ? o2 + k * J * nY2 : nullptr,
                                         oR + k * NR * nYR, NC > 0 && nYC > 0 ? oC + k * NC * nYC : nullptr,
                                         &error);
        }
        if (status != MLFS_OK) raise(error);
        py::dict imp;
        imp["theta"] = theta;
        imp["y2"] = y2;
        imp["y_R"] = yR;
        imp["y_C"] = yC;
        out["imputations"] = imp;
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The estimator's C interface: shapes from description text, fits of tables and imputations from them.";
    m.def("version", [] { return std::string(mlfs_version()); });
    m.def("shape_sizes", [](const std::string& name, const std::string& text) {
        return sizes_of(shape_of(name, text).get());
    }, py::arg("name"), py::arg("text"));
    m.def("fit", &fit, py::arg("name"), py::arg("text"), py::arg("units"), py::arg("records_R"),
          py::arg("records_C"), py::arg("start"), py::arg("threads"), py::arg("loop"),
          py::arg("observed"), py::arg("max_passes"), py::arg("progress"),
          py::arg("impute_m") = 0, py::arg("impute_seed") = 0, py::arg("impute_method") = 0);
}
