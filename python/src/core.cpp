// The package's handles on the estimator's C interface (include/mlfs/mlfs.h),
// one Python method per C function: a Shape (mlfs_shape), Data made with it
// (mlfs_data) and a Fit of the data (mlfs_fit). Each owns its handle and
// holds the one it was made with, so a fit keeps its data and shape alive
// and they are freed after it, in that order. The arrays come in as
// C-ordered numpy arrays and the results go back as new ones. A fit runs
// without the GIL, which the callback after each pass takes back to report
// progress and to see a pending KeyboardInterrupt (also in a thread other
// than the main one); imputations are drawn from the finished fit, also
// without the GIL. The library allows one thread at a time on a handle: a
// fit's mutex, taken with the GIL released, serialises the calls on it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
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

struct ErrorFree { void operator()(mlfs_error* e) const { mlfs_error_free(e); } };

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

// mlfs_shape: made from the text of a description.
struct Shape {
    mlfs_shape* p = nullptr;
    Shape(const std::string& name, const std::string& text) {
        mlfs_error* error = nullptr;
        if (mlfs_shape_from_text(name.c_str(), text.c_str(), &p, &error) != MLFS_OK) raise(error);
    }
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    ~Shape() { mlfs_shape_free(p); }

    // mlfs_shape_size of every size the library names (mlfs_size_name), as a dict.
    py::dict sizes() const {
        py::dict out;
        for (int i = 0; const char* key = mlfs_size_name(i); ++i) out[key] = mlfs_shape_size(p, key);
        return out;
    }
};

// The arrays of one table, kept alive while the library reads them.
struct Table {
    Ints id;
    Doubles y, w, z, d;
    mlfs_table view{};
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
    return out;
}

// mlfs_data: made from the tables (dicts of table_of; records_C None for
// one kind), holding the shape it was made with.
struct Data {
    std::shared_ptr<Shape> shape;
    mlfs_data* p = nullptr;
    Data(std::shared_ptr<Shape> s, const py::dict& units, const py::dict& records_R,
         const py::object& records_C)
        : shape(std::move(s)) {
        const Table t2 = table_of(units), tR = table_of(records_R);
        std::optional<Table> tC;
        if (!records_C.is_none()) tC = table_of(records_C.cast<py::dict>());
        mlfs_error* error = nullptr;
        if (mlfs_data_from_tables(shape->p, &t2.view, &tR.view, tC ? &tC->view : nullptr, &p,
                                  &error) != MLFS_OK)
            raise(error);
    }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() { mlfs_data_free(p); }

    // mlfs_data_set_names of one array of a table.
    void set_names(const std::string& table, const std::string& array,
                   const std::vector<std::string>& names) {
        std::vector<const char*> c;
        for (const std::string& n : names) c.push_back(n.c_str());
        mlfs_error* error = nullptr;
        if (mlfs_data_set_names(p, table.c_str(), array.c_str(), c.data(),
                                static_cast<int>(c.size()), &error) != MLFS_OK)
            raise(error);
    }
    int count(const std::string& name) const { return mlfs_data_count(p, name.c_str()); }
};

// The one place that fills mlfs_options, from the package's names: loop
// "none" (scoring passes), "squarem" (SQUAREM cycles) or "newton" (SQUAREM
// cycles, then the Newton finish); se observed or OPG; max_passes 0 no limit;
// reml true for REML (which needs loop "newton"), false for ML.
mlfs_options options_of(int threads, const std::string& loop, bool observed, int max_passes,
                        bool reml) {
    mlfs_options o = mlfs_default_options();
    o.threads = threads;
    if (loop == "none") o.loop = MLFS_LOOP_SCORING;
    else if (loop == "squarem") o.loop = MLFS_LOOP_SQUAREM;
    else if (loop == "newton") o.loop = MLFS_LOOP_NEWTON;
    else throw py::value_error("loop must be 'newton', 'squarem' or 'none', not '" + loop + "'");
    o.se = observed ? MLFS_SE_OBSERVED : MLFS_SE_OPG;
    o.max_passes = max_passes;
    o.reml = reml ? 1 : 0;
    return o;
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
Doubles doubles(py::ssize_t a, py::ssize_t b, py::ssize_t c) {
    return Doubles(std::vector<py::ssize_t>{a, b, c});
}

// mlfs_fit: made of data from start values, holding the data (and so the
// shape) it was made with; the handle goes before them.
struct Fit {
    std::shared_ptr<Data> data;
    mlfs_fit* p = nullptr;
    std::mutex mutex;  // one call on the handle at a time

    Fit(std::shared_ptr<Data> d, const Doubles& v2, const Doubles& alpha, const Doubles& sgRR,
        const Doubles& sgCC, int threads, const std::string& loop, bool observed, int max_passes,
        bool reml)
        : data(std::move(d)) {
        const mlfs_options o = options_of(threads, loop, observed, max_passes, reml);
        mlfs_error* error = nullptr;
        if (mlfs_fit_new(data->p, v2.data(), alpha.data(), sgRR.data(), data_or_null(sgCC), &o,
                         &p, &error) != MLFS_OK)
            raise(error);
    }
    Fit(const Fit&) = delete;
    Fit& operator=(const Fit&) = delete;
    ~Fit() { mlfs_fit_free(p); }

    // The mutex, waited for without the GIL: a call that holds it may need
    // the GIL (run's callback) while another thread waits.
    std::unique_lock<std::mutex> lock() {
        py::gil_scoped_release nogil;
        return std::unique_lock<std::mutex>(mutex);
    }
    py::ssize_t size(const char* key) const { return mlfs_shape_size(data->shape->p, key); }
    py::ssize_t count(const char* key) const { return mlfs_data_count(data->p, key); }

    // mlfs_fit_run, progress None or report(pass, loglik, rise).
    void run(const py::object& progress) {
        auto held = lock();
        chain_sigint();
        Progress pr{progress, std::nullopt};
        mlfs_error* error = nullptr;
        mlfs_status status;
        {
            py::gil_scoped_release nogil;
            status = mlfs_fit_run(p, on_pass, &pr, &error);
        }
        if (pr.raised) {
            mlfs_error_free(error);
            throw std::move(*pr.raised);
        }
        if (status != MLFS_OK) raise(error);
    }

    // mlfs_fit_estimates: alpha (nalpha), v2 (d2 x d2), sgRR (nYR x nYR),
    // sgCC (nYC x nYC, 0 x 0 with one kind).
    py::dict estimates() {
        auto held = lock();
        Doubles a = doubles(size("nalpha")), v = doubles(size("d2"), size("d2")),
                sR = doubles(size("nYR"), size("nYR")), sC = doubles(size("nYC"), size("nYC"));
        mlfs_error* error = nullptr;
        if (mlfs_fit_estimates(p, a.mutable_data(), v.mutable_data(), sR.mutable_data(),
                               size("nYC") > 0 ? sC.mutable_data() : nullptr, &error) != MLFS_OK)
            raise(error);
        py::dict out;
        out["alpha"] = a;
        out["v2"] = v;
        out["sgRR"] = sR;
        out["sgCC"] = sC;
        return out;
    }

    template <class T, T (*f)(const mlfs_fit*)>
    T scalar() {
        auto held = lock();
        return f(p);
    }

    // mlfs_fit_S2I: npar x npar.
    Doubles S2I() {
        auto held = lock();
        Doubles out = doubles(size("npar"), size("npar"));
        mlfs_error* error = nullptr;
        if (mlfs_fit_S2I(p, out.mutable_data(), &error) != MLFS_OK) raise(error);
        return out;
    }

    // mlfs_fit_covariances: (observed, robust), each npar x npar; the
    // library's fault (RuntimeError with the reason) when they were not formed.
    py::tuple covariances() {
        auto held = lock();
        Doubles O = doubles(size("npar"), size("npar")), R = doubles(size("npar"), size("npar"));
        mlfs_error* error = nullptr;
        if (mlfs_fit_covariances(p, O.mutable_data(), R.mutable_data(), &error) != MLFS_OK)
            raise(error);
        return py::make_tuple(O, R);
    }

    // mlfs_fit_fixed_covariance: nalpha x nalpha, the fixed effects'
    // covariance at the estimated covariances; the library's fault
    // (RuntimeError, or ValueError for a read fit) when it cannot be formed.
    Doubles fixed_covariance() {
        auto held = lock();
        Doubles out = doubles(size("nalpha"), size("nalpha"));
        mlfs_error* error = nullptr;
        if (mlfs_fit_fixed_covariance(p, out.mutable_data(), &error) != MLFS_OK) raise(error);
        return out;
    }

    // mlfs_fit_units: (id (J), uhat (J x d2), Vu (J x d2 x d2)).
    py::tuple units() {
        auto held = lock();
        const py::ssize_t J = count("J"), d2 = size("d2");
        Ints id(std::vector<py::ssize_t>{J});
        Doubles uhat = doubles(J, d2), Vu = doubles(J, d2, d2);
        mlfs_error* error = nullptr;
        if (mlfs_fit_units(p, id.mutable_data(), uhat.mutable_data(), Vu.mutable_data(), &error) !=
            MLFS_OK)
            raise(error);
        return py::make_tuple(id, uhat, Vu);
    }

    // mlfs_fit_residuals: (R (NR x nYR), C (NC x nYC)).
    py::tuple residuals() {
        auto held = lock();
        Doubles rR = doubles(count("NR"), size("nYR")), rC = doubles(count("NC"), size("nYC"));
        mlfs_error* error = nullptr;
        if (mlfs_fit_residuals(p, rR.mutable_data(), rC.size() > 0 ? rC.mutable_data() : nullptr,
                               &error) != MLFS_OK)
            raise(error);
        return py::make_tuple(rR, rC);
    }

    // mlfs_fit_label and mlfs_fit_v2_row over their ranges: the npar labels
    // and the d2 names of the rows of v2, in the caller's names of the data
    // (set_names before the fit).
    template <const char* (*f)(const mlfs_fit*, int)>
    std::vector<std::string> strings() {
        auto held = lock();
        std::vector<std::string> out;
        for (int i = 0; const char* s = f(p, i); ++i) out.emplace_back(s);
        return out;
    }

    // mlfs_fit_impute of imputation m (from 1), method "proper" or "fixed":
    // (theta (npar), y2 (J x nY2), y_R (NR x nYR), y_C (NC x nYC)), without
    // the GIL.
    py::tuple impute(int m, uint64_t seed, const std::string& method) {
        mlfs_impute_method how;
        if (method == "proper") how = MLFS_IMPUTE_PROPER;
        else if (method == "fixed") how = MLFS_IMPUTE_FIXED;
        else throw py::value_error("method must be 'proper' or 'fixed', not '" + method + "'");
        auto held = lock();
        const py::ssize_t J = count("J"), NR = count("NR"), NC = count("NC");
        Doubles theta = doubles(size("npar")), y2 = doubles(J, size("nY2")),
                yR = doubles(NR, size("nYR")), yC = doubles(NC, size("nYC"));
        double* const t = theta.mutable_data();
        double* const o2 = y2.size() > 0 ? y2.mutable_data() : nullptr;
        double* const oR = yR.size() > 0 ? yR.mutable_data() : nullptr;
        double* const oC = yC.size() > 0 ? yC.mutable_data() : nullptr;
        mlfs_error* error = nullptr;
        mlfs_status status;
        {
            py::gil_scoped_release nogil;
            status = mlfs_fit_impute(p, m, seed, how, t, o2, oR, oC, &error);
        }
        if (status != MLFS_OK) raise(error);
        return py::make_tuple(theta, y2, yR, yC);
    }

    // mlfs_fit_predict of the records of kind "R" or "C" (a dict as the Data
    // constructor takes) naming the units `units` (such a dict, or None for
    // the fit's own), offset None or one number per record, level 0 or 1:
    // the means, n x nY.
    Doubles predict(const std::string& kind, const py::dict& records, const py::object& units,
                    const py::object& offset, int level) {
        const Table tr = table_of(records);
        std::optional<Table> tu;
        if (!units.is_none()) tu = table_of(units.cast<py::dict>());
        std::optional<Doubles> off;
        if (!offset.is_none()) {
            off = offset.cast<Doubles>();
            if (off->ndim() != 1 || off->shape(0) != tr.view.n)
                throw py::value_error("offset must hold one number per record (" +
                                      std::to_string(tr.view.n) + ")");
        }
        auto held = lock();
        Doubles out = doubles(tr.view.n, size(kind == "C" ? "nYC" : "nYR"));
        mlfs_error* error = nullptr;
        if (mlfs_fit_predict(p, kind.c_str(), &tr.view, off ? off->data() : nullptr,
                             tu ? &tu->view : nullptr, level,
                             out.size() > 0 ? out.mutable_data() : nullptr, &error) != MLFS_OK)
            raise(error);
        return out;
    }
};

// mlfs_boundary_check of v2 (d2 x d2) against V (npar x npar), nalpha fixed
// coefficients first: a dict of its fields (flag None for none; rows and
// positions from 0, None where there is none; max_abs_cor NaN without a pair)
// and "nonpositive", the positions of V's diagonal that are not positive.
py::dict boundary_check(const Doubles& v2, const Doubles& V, int nalpha) {
    if (v2.ndim() != 2 || v2.shape(0) != v2.shape(1) || V.ndim() != 2 || V.shape(0) != V.shape(1))
        throw py::value_error("v2 and V must be square matrices");
    const int npar = static_cast<int>(V.shape(0));
    mlfs_boundary b = mlfs_boundary_init();
    std::vector<int> bad(static_cast<size_t>(npar));
    mlfs_error* error = nullptr;
    if (mlfs_boundary_check(static_cast<int>(v2.shape(0)), v2.data(), npar, nalpha, V.data(), &b,
                            bad.data(), &error) != MLFS_OK)
        raise(error);
    auto row = [](int k) { return k < 0 ? py::object(py::none()) : py::object(py::int_(k)); };
    py::dict out;
    out["flag"] = b.flag != nullptr ? py::object(py::str(b.flag)) : py::object(py::none());
    out["nonpositive_variance"] = row(b.nonpositive_variance);
    out["ratio_flag"] = b.ratio_flag != 0;
    out["correlation_flag"] = b.correlation_flag != 0;
    out["eigen_se_flag"] = b.eigen_se_flag != 0;
    out["min_eigen"] = b.min_eigen;
    out["max_eigen"] = b.max_eigen;
    out["eigen_ratio"] = b.eigen_ratio;
    out["min_eigen_se"] = b.min_eigen_se;
    out["max_abs_cor"] = b.max_cor_i < 0 ? std::nan("") : b.max_abs_cor;
    out["max_cor_i"] = row(b.max_cor_i);
    out["max_cor_j"] = row(b.max_cor_j);
    bad.resize(static_cast<size_t>(b.nonpositive_count));
    out["nonpositive"] = bad;
    return out;
}

// mlfs_unit_varies of X (n x p) with the units' codes `unit` (0 .. units-1):
// per column the first row (from 0) that differs from its unit's first
// row, -1 where the column is constant within every unit.
Ints unit_varies(const py::array_t<double, py::array::f_style | py::array::forcecast>& X,
                 const Ints& unit, int units) {
    if (X.ndim() != 2) throw py::value_error("X must be a 2-D array (n, p)");
    const py::ssize_t n = X.shape(0), p = X.shape(1);
    if (unit.ndim() != 1 || unit.shape(0) != n)
        throw py::value_error("unit must hold one code per row of X (" + std::to_string(n) + ")");
    Ints out(std::vector<py::ssize_t>{p});
    mlfs_error* error = nullptr;
    if (mlfs_unit_varies(static_cast<int>(n), static_cast<int>(p), X.size() > 0 ? X.data() : nullptr,
                         n > 0 ? unit.data() : nullptr, units, p > 0 ? out.mutable_data() : nullptr,
                         &error) != MLFS_OK)
        raise(error);
    return out;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The estimator's C interface: a shape from description text, data from tables, "
              "and a fit of the data that keeps its results and draws imputations from them.";
    m.def("version", [] { return std::string(mlfs_version()); });
    m.def("boundary_check", &boundary_check, py::arg("v2"), py::arg("V"), py::arg("nalpha"));
    m.def("unit_varies", &unit_varies, py::arg("X"), py::arg("unit"), py::arg("units"));
    py::class_<Shape, std::shared_ptr<Shape>>(m, "Shape")
        .def(py::init<const std::string&, const std::string&>(), py::arg("name"), py::arg("text"))
        .def("sizes", &Shape::sizes);
    py::class_<Data, std::shared_ptr<Data>>(m, "Data")
        .def(py::init<std::shared_ptr<Shape>, const py::dict&, const py::dict&, const py::object&>(),
             py::arg("shape"), py::arg("units"), py::arg("records_R"), py::arg("records_C"))
        .def("set_names", &Data::set_names, py::arg("table"), py::arg("array"), py::arg("names"))
        .def("count", &Data::count, py::arg("name"));
    py::class_<Fit, std::shared_ptr<Fit>>(m, "Fit")
        .def(py::init<std::shared_ptr<Data>, const Doubles&, const Doubles&, const Doubles&,
                      const Doubles&, int, const std::string&, bool, int, bool>(),
             py::arg("data"), py::arg("v2"), py::arg("alpha"), py::arg("sgRR"), py::arg("sgCC"),
             py::arg("threads"), py::arg("loop"), py::arg("observed"), py::arg("max_passes"),
             py::arg("reml") = false)
        .def("run", &Fit::run, py::arg("progress"))
        .def("estimates", &Fit::estimates)
        .def("loglik", &Fit::scalar<double, mlfs_fit_loglik>)
        .def("rise", &Fit::scalar<double, mlfs_fit_rise>)
        .def("passes", &Fit::scalar<int, mlfs_fit_passes>)
        .def("newton_iterations", &Fit::scalar<int, mlfs_fit_newton_iterations>)
        .def("v2_rank", &Fit::scalar<int, mlfs_fit_v2_rank>)
        .def("projected_gradient", &Fit::scalar<double, mlfs_fit_projected_gradient>)
        .def("reml", &Fit::scalar<int, mlfs_fit_reml>)
        .def("S2I", &Fit::S2I)
        .def("covariances", &Fit::covariances)
        .def("fixed_covariance", &Fit::fixed_covariance)
        .def("units", &Fit::units)
        .def("residuals", &Fit::residuals)
        .def("labels", &Fit::strings<mlfs_fit_label>)
        .def("v2_rows", &Fit::strings<mlfs_fit_v2_row>)
        .def("impute", &Fit::impute, py::arg("m"), py::arg("seed"), py::arg("method"))
        .def("predict", &Fit::predict, py::arg("kind"), py::arg("records"),
             py::arg("units") = py::none(), py::arg("offset") = py::none(), py::arg("level") = 1);
}
