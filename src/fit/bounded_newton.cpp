#include "fit/bounded_newton.h"

#include <cmath>
#include <cstddef>

#include "matrix/fault.h"
#include "matrix/quiet_cholesky.h"

namespace mlfs {

namespace {

// The seed of the damping relative to the largest diagonal element of the
// negative Hessian on the free coordinates.
constexpr double damping_seed = 1e-8;

struct PointMeasure {
    double projected_gradient = 0.0;
    // g_F' (-H_FF)^{-1} g_F over the free coordinates F (the inactive ones);
    // -1 when -H_FF is not positive definite.
    double decrement = -1.0;
    int active = 0;
    int active_off_bound = 0;  // active coordinates not exactly at their bound
};

bool bounded(double lower) { return std::isfinite(lower); }

// d (m) = (L L')^{-1} b for the lower factor L (m x m): forward, then back
// substitution, each sum ascending in k.
void solve_factored(const std::vector<double>& L, int m, const std::vector<double>& b, std::vector<double>& d) {
    std::vector<double> y(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s = s - L[static_cast<std::size_t>(i) * m + k] * y[k];
        y[i] = s / L[static_cast<std::size_t>(i) * m + i];
    }
    d.assign(static_cast<std::size_t>(m), 0.0);
    for (int i = m - 1; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < m; ++k) s = s - L[static_cast<std::size_t>(k) * m + i] * d[k];
        d[i] = s / L[static_cast<std::size_t>(i) * m + i];
    }
}

// The Newton decrement g_F' (-H_FF)^{-1} g_F over the coordinates F that are
// not active (ascending), as y'y for L y = g_F with L the lower factor of
// -H_FF (each sum ascending in k); -1 when -H_FF is not positive definite.
// 0 when every coordinate is active.
double newton_decrement(const std::vector<double>& g, const std::vector<double>& H, const std::vector<char>& active) {
    const std::size_t n = g.size();
    std::vector<std::size_t> F;
    for (std::size_t i = 0; i < n; ++i)
        if (!active[i]) F.push_back(i);
    const int m = static_cast<int>(F.size());
    if (m == 0) return 0.0;
    const std::size_t mm = static_cast<std::size_t>(m);
    std::vector<double> M(mm * mm), L(mm * mm);
    for (std::size_t a = 0; a < mm; ++a)
        for (std::size_t b = 0; b < mm; ++b) M[a * mm + b] = -H[F[a] * n + F[b]];
    if (quiet_cholesky(M.data(), L.data(), m) >= 0) return -1.0;
    std::vector<double> y(mm);
    double s2 = 0.0;
    for (std::size_t i = 0; i < mm; ++i) {
        double s = g[F[i]];
        for (std::size_t k = 0; k < i; ++k) s = s - L[i * mm + k] * y[k];
        y[i] = s / L[i * mm + i];
        s2 = s2 + y[i] * y[i];
    }
    return s2;
}

// active (n) = the coordinates held at their bound in the next step, the
// projected gradient at x and the decrement over the other coordinates.
PointMeasure measure(const std::vector<double>& x, const std::vector<double>& lower, const std::vector<double>& g,
                     const std::vector<double>& H, double margin, std::vector<char>& active) {
    PointMeasure m;
    const std::size_t n = x.size();
    active.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const bool at_bound = bounded(lower[i]) && x[i] <= lower[i];
        const double pg = at_bound ? (g[i] > 0.0 ? g[i] : 0.0) : std::fabs(g[i]);
        if (pg > m.projected_gradient) m.projected_gradient = pg;
        if (bounded(lower[i]) && x[i] - lower[i] <= margin && g[i] < 0.0) {
            active[i] = 1;
            ++m.active;
            if (!at_bound) ++m.active_off_bound;
        }
    }
    m.decrement = newton_decrement(g, H, active);
    return m;
}

// Whether the point of m is within the tolerances: its decrement where -H_FF
// is positive definite, else (a maximum on a bound at which f is flat in a
// bounded coordinate) its projected gradient.
bool within_tolerance(const PointMeasure& m, double f, const NewtonOptions& options) {
    if (m.decrement >= 0.0) return m.decrement <= options.decrement_tolerance;
    return m.projected_gradient <= options.gradient_tolerance * std::fmax(1.0, std::fabs(f));
}

bool all_finite(double f, const std::vector<double>& g, const std::vector<double>& H) {
    if (!std::isfinite(f)) return false;
    for (double v : g)
        if (!std::isfinite(v)) return false;
    for (double v : H)
        if (!std::isfinite(v)) return false;
    return true;
}

// The step d from r.x, with the bounded coordinates that it takes at least
// a quarter of the way to their bound put at the bound itself (and the
// active ones at theirs), evaluated into (xt, ft, gt, Ht). Where a maximum
// lies on a bound at which f is flat to first order (a zero pivot on the
// Cholesky scale), Newton's steps approach it only linearly; the probe
// reaches it. It is taken when f rises by the Armijo fraction and curves
// down along every probed coordinate there, so that a bound that is no
// maximum along its coordinate is not taken.
bool probe(NewtonResult& r, const std::vector<double>& lower, const std::vector<char>& active,
           const std::vector<double>& d, const NewtonObjective& objective, const NewtonOptions& options,
           std::vector<double>& xt, std::vector<double>& gt, std::vector<double>& Ht, double& ft) {
    const std::size_t n = r.x.size();
    std::vector<std::size_t> probed;
    for (std::size_t i = 0; i < n; ++i) {
        double v = active[i] ? lower[i] : r.x[i] + d[i];
        if (v < lower[i]) v = lower[i];
        if (bounded(lower[i]) && !active[i] && d[i] < 0.0 && v > lower[i] &&
            r.x[i] + 4.0 * d[i] <= lower[i]) {
            v = lower[i];
            probed.push_back(i);
        }
        xt[i] = v;
    }
    if (probed.empty()) return false;
    ++r.evaluations;
    if (!objective(xt.data(), ft, gt.data(), Ht.data()) || !all_finite(ft, gt, Ht)) {
        ++r.refused;
        return false;
    }
    for (std::size_t i : probed)
        if (!(Ht[i * n + i] < 0.0)) return false;
    double ascent = 0.0;
    for (std::size_t i = 0; i < n; ++i) ascent = ascent + r.g[i] * (xt[i] - r.x[i]);
    return ft > r.f && ft - r.f >= options.armijo * ascent;
}

}  // namespace

const char* newton_stop_name(NewtonStop stop) {
    switch (stop) {
        case NewtonStop::converged: return "converged";
        case NewtonStop::no_rise: return "no step raises the function";
        case NewtonStop::iteration_limit: return "iteration limit";
    }
    return "";
}

NewtonResult maximise_bounded(const std::vector<double>& x0, const std::vector<double>& lower,
                              const NewtonObjective& objective, const NewtonOptions& options,
                              const NewtonMonitor& monitor) {
    const std::size_t n = x0.size();
    if (lower.size() != n)
        fail(FaultKind::numeric,
             format_message("bounded Newton: %zu lower bounds for %zu coordinates", lower.size(), n));
    for (std::size_t i = 0; i < n; ++i)
        if (!(x0[i] >= lower[i]))
            fail(FaultKind::numeric,
                 format_message("bounded Newton: the start's coordinate %zu is below its bound", i));

    NewtonResult r;
    r.x = x0;
    r.g.assign(n, 0.0);
    r.H.assign(n * n, 0.0);
    ++r.evaluations;
    if (!objective(r.x.data(), r.f, r.g.data(), r.H.data()) || !all_finite(r.f, r.g, r.H))
        fail(FaultKind::numeric, "bounded Newton: the function cannot be evaluated at the start");

    std::vector<char> active, trial_active;
    PointMeasure pm = measure(r.x, lower, r.g, r.H, options.bound_margin, active);
    if (monitor) monitor({0, r.f, 0.0, pm.projected_gradient, pm.active, 0, 0.0, r.x.data()});

    std::vector<double> xt(n), gt(n), Ht(n * n), M, L, gF, dF, d(n);
    std::vector<int> free_idx;
    double lambda = 0.0;
    r.stop = NewtonStop::iteration_limit;
    for (;;) {
        // Converged, unless an active coordinate is still off its bound: one
        // more step then tries to put it there, and the point stays as it is
        // when that step does not raise f.
        const bool small = within_tolerance(pm, r.f, options);
        if (small && pm.active_off_bound == 0) {
            r.stop = NewtonStop::converged;
            break;
        }
        if (r.iterations >= options.max_iterations) {
            r.stop = NewtonStop::iteration_limit;
            break;
        }

        // The damped Newton system -H_FF + lambda I on the free coordinates.
        free_idx.clear();
        for (std::size_t i = 0; i < n; ++i)
            if (!active[i]) free_idx.push_back(static_cast<int>(i));
        const int m = static_cast<int>(free_idx.size());
        M.assign(static_cast<std::size_t>(m) * m, 0.0);
        L.assign(static_cast<std::size_t>(m) * m, 0.0);
        gF.assign(static_cast<std::size_t>(m), 0.0);
        double scale = 0.0;
        for (int a = 0; a < m; ++a) {
            gF[a] = r.g[free_idx[a]];
            const double h = std::fabs(r.H[static_cast<std::size_t>(free_idx[a]) * n + free_idx[a]]);
            if (h > scale) scale = h;
        }
        if (!(scale > 0.0)) scale = 1.0;
        const double seed = damping_seed * scale;
        bool factored = m == 0;
        double lam = lambda;
        while (!factored) {
            for (int a = 0; a < m; ++a)
                for (int b = 0; b < m; ++b)
                    M[static_cast<std::size_t>(a) * m + b] =
                        -r.H[static_cast<std::size_t>(free_idx[a]) * n + free_idx[b]] + (a == b ? lam : 0.0);
            if (quiet_cholesky(M.data(), L.data(), m) < 0) {
                factored = true;
            } else {
                lam = lam > 0.0 ? 2.0 * lam : seed;
                if (!std::isfinite(lam)) break;
            }
        }
        if (!factored) {
            r.stop = NewtonStop::no_rise;
            break;
        }
        if (m > 0) solve_factored(L, m, gF, dF);
        for (std::size_t i = 0; i < n; ++i) d[i] = 0.0;
        for (int a = 0; a < m; ++a) d[free_idx[a]] = dF[a];

        // Backtracking along the projected path: the active coordinates at
        // their bounds, the others at x + step d, clipped at their bounds.
        double step = 1.0, ft = 0.0;
        int halvings = 0;
        bool accepted = false;
        if (options.probe_bounds && probe(r, lower, active, d, objective, options, xt, gt, Ht, ft)) {
            accepted = true;
        }
        for (; !accepted && halvings <= options.max_halvings; ++halvings, step = step * 0.5) {
            bool moved = false;
            for (std::size_t i = 0; i < n; ++i) {
                double v = r.x[i] + step * d[i];
                if (active[i]) v = step == 1.0 ? lower[i] : r.x[i] + step * (lower[i] - r.x[i]);
                if (v < lower[i]) v = lower[i];
                xt[i] = v;
                if (v != r.x[i]) moved = true;
            }
            if (!moved) break;
            ++r.evaluations;
            if (!objective(xt.data(), ft, gt.data(), Ht.data()) || !all_finite(ft, gt, Ht)) {
                ++r.refused;
                continue;
            }
            double ascent = 0.0;
            for (std::size_t i = 0; i < n; ++i) ascent = ascent + r.g[i] * (xt[i] - r.x[i]);
            if (ft > r.f && ft - r.f >= options.armijo * ascent) {
                accepted = true;
                break;
            }
            // Near the maximum f's rises are lost in its rounding; a step
            // that keeps f within that and lowers the decrement (the
            // projected gradient where either point has none) counts as
            // progress.
            if (ft >= r.f - options.f_rounding * std::fmax(1.0, std::fabs(r.f))) {
                const PointMeasure t = measure(xt, lower, gt, Ht, options.bound_margin, trial_active);
                if (t.decrement >= 0.0 && pm.decrement >= 0.0 ? t.decrement < pm.decrement
                                                              : t.projected_gradient < pm.projected_gradient) {
                    accepted = true;
                    break;
                }
            }
        }
        if (!accepted) {
            // No step raises f: converged when the rise that the decrement
            // predicts (half of it) is within f's rounding, or where there
            // is no decrement, the projected gradient within its tolerance.
            const double rounding = options.f_rounding * std::fmax(1.0, std::fabs(r.f));
            const bool lost = pm.decrement >= 0.0
                                  ? 0.5 * pm.decrement <= rounding
                                  : pm.projected_gradient <= options.gradient_tolerance * std::fmax(1.0, std::fabs(r.f));
            r.stop = small || lost ? NewtonStop::converged : NewtonStop::no_rise;
            break;
        }

        const double rise = ft - r.f;
        r.x.swap(xt);
        r.g.swap(gt);
        r.H.swap(Ht);
        r.f = ft;
        ++r.iterations;
        // A full step lowers the damping (to none once below its seed); a
        // shortened one raises it for the next iteration.
        if (halvings == 0) {
            lambda = lam * 0.25;
            if (lambda < seed) lambda = 0.0;
        } else {
            lambda = lam > 0.0 ? 2.0 * lam : seed;
        }
        pm = measure(r.x, lower, r.g, r.H, options.bound_margin, active);
        if (monitor) monitor({r.iterations, r.f, rise, pm.projected_gradient, pm.active, halvings, lam, r.x.data()});
    }

    r.projected_gradient = pm.projected_gradient;
    r.decrement = pm.decrement;
    for (std::size_t i = 0; i < n; ++i)
        if (bounded(lower[i]) && r.x[i] <= lower[i]) r.at_bound.push_back(static_cast<int>(i));
    return r;
}

}  // namespace mlfs
