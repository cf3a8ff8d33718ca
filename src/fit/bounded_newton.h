// Maximisation of a smooth function whose coordinates may be bounded below:
// a projected Newton method with an active set. At x the active set holds
// the bounded coordinates within bound_margin of their bound whose gradient
// points outward (g_i < 0); they move to the bound, and the Newton system
// of the others is solved with the negative Hessian made positive
// definite by a Levenberg-Marquardt damping lambda I (lambda doubled from a
// small seed until the Cholesky factor succeeds; raised after a step that
// had to be shortened, lowered after a full one). The step is projected on
// the bounds (a coordinate that would cross its bound takes the bound's
// value exactly, as does an active one on a full step) and halved, the
// active coordinates' moves with it, until the callback can evaluate the
// point and f rises by an Armijo fraction of the gradient times the move
// (or, near the maximum, stays within its rounding while the projected
// gradient falls).
// A step that takes a bounded coordinate at least a quarter of the way to
// its bound is first tried with that coordinate at the bound (probe_bounds),
// and taken there when f rises and curves down along it.
// The maximisation ends, once no active coordinate is off its bound, when
// the Newton decrement over the free coordinates, g_F' (-H_FF)^{-1} g_F
// (twice the rise that a full Newton step predicts), is within its
// tolerance. It does not depend on the coordinates' units: rescaling x_i
// leaves it as it is, and every coordinate's distance from the maximum of
// the quadratic is at most its square root times the coordinate's standard
// error, sqrt(((-H_FF)^{-1})_ii) (Cauchy-Schwarz). The active coordinates
// (on a bound with the gradient pointing outward: a maximum on a bound has
// a nonzero gradient there) are left out of it. Where -H_FF is not positive
// definite (f flat to first order in a coordinate at its bound) there is no
// decrement, and a projected gradient within its tolerance ends the
// maximisation instead. While an active coordinate is off its bound, one
// more step tries to put it there, so that a maximum on a bound (a singular
// covariance on the Cholesky scale) is reached exactly rather than
// approached.
//
// Every sum runs over its indices in ascending order from 0.0; nothing is
// random, and nothing prints: the caller sees each iteration through the
// monitor.
#pragma once

#include <functional>
#include <vector>

namespace mlfs {

// At x (n): f, g (n) and H (n x n, row-major, symmetric). Returns false when
// x cannot be evaluated (a covariance not positive definite, say); the step
// is then shortened. f, g and H must be finite when it returns true (a
// point with any of them not finite counts as not evaluable).
using NewtonObjective = std::function<bool(const double* x, double& f, double* g, double* H)>;

struct NewtonOptions {
    // Converged when the Newton decrement over the free coordinates is at
    // most decrement_tolerance: 1e-12 puts every free coordinate within 1e-6
    // of its standard error of the quadratic's maximum.
    double decrement_tolerance = 1e-12;
    // Where -H_FF is not positive definite: converged when the projected
    // gradient's largest absolute element is at most gradient_tolerance *
    // max(1, |f|).
    double gradient_tolerance = 1e-8;
    int max_iterations = 100;
    // Halvings of a step before it counts as unable to raise f.
    int max_halvings = 40;
    // A step is accepted when f rises by at least armijo * g'(x_new - x).
    double armijo = 1e-4;
    // A step that lowers f by at most f_rounding * max(1, |f|) (f's rounding,
    // where a rise near the maximum is lost) is accepted when it lowers the
    // decrement (the projected gradient where a point has none). When no
    // step is accepted, a point whose predicted rise (half the decrement) is
    // within that rounding is converged.
    double f_rounding = 1e-13;
    // A bounded coordinate at most this far above its bound (in x's own
    // units) is active when its gradient points outward.
    double bound_margin = 1e-8;
    // Before each line search, try the bounded coordinates that the step
    // takes at least a quarter of the way to their bound at the bound
    // itself.
    bool probe_bounds = true;
};

// One iteration as the monitor sees it: iteration 0 is the start (rise 0,
// halvings 0), each later one the point after its step.
struct NewtonIteration {
    int iteration = 0;
    double f = 0.0;
    double rise = 0.0;                // f minus the previous iteration's f (may be
                                      // a rounding's worth below 0)
    double projected_gradient = 0.0;  // largest absolute element at the point
    int active = 0;                   // active coordinates at the point
    int halvings = 0;                 // of the step that led to the point
    double damping = 0.0;             // lambda of that step
    const double* x = nullptr;        // the point (n), during the call only
};
using NewtonMonitor = std::function<void(const NewtonIteration&)>;

enum class NewtonStop {
    converged,        // decrement (or projected gradient) within the tolerance
    no_rise,          // no step, halved max_halvings times, raised f (or the damping overflowed)
    iteration_limit,  // max_iterations steps taken
};

struct NewtonResult {
    std::vector<double> x;  // the last accepted point
    double f = 0.0;
    std::vector<double> g, H;  // gradient and Hessian at x
    int iterations = 0;        // steps taken
    int evaluations = 0;       // calls of the objective, the start included
    int refused = 0;           // of them, the points it could not evaluate
    // Largest absolute element of the projected gradient at x: g_i of a
    // coordinate above its bound (or free), max(g_i, 0) of one at its bound.
    double projected_gradient = 0.0;
    // The Newton decrement at x over the free coordinates; -1 where -H_FF is
    // not positive definite.
    double decrement = -1.0;
    NewtonStop stop = NewtonStop::converged;
    std::vector<int> at_bound;  // bounded coordinates with x_i equal to their bound, ascending
};

// Maximises the objective from x0 (n) subject to x_i >= lower[i] (n; minus
// infinity for a free coordinate). Fails (Fault) when the sizes differ, x0
// is below a bound, or the objective cannot be evaluated at x0.
NewtonResult maximise_bounded(const std::vector<double>& x0, const std::vector<double>& lower,
                              const NewtonObjective& objective, const NewtonOptions& options = {},
                              const NewtonMonitor& monitor = nullptr);

const char* newton_stop_name(NewtonStop stop);

}  // namespace mlfs
