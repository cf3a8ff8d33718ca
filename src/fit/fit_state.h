// One fit: the data, the parameters and the unit loop, and the passes of
// scoring that update the estimates. Nothing is printed: a pass that meets a
// matrix that is not positive definite, or a log-likelihood that is not a
// finite number, throws its Fault (matrix/fault.h), or, with fatal false (a
// trial pass of the accelerated loop), only returns false.
#pragma once

#include <memory>
#include <vector>

#include "cluster/parameter_set.h"
#include "data/pattern_node.h"
#include "data/unit_store.h"
#include "fit/general_loop.h"
#include "fit/unit_loop.h"

namespace mlfs {

struct PatternLists {
    PatternNode* L2 = nullptr;
    PatternNode* R = nullptr;
    PatternNode* C = nullptr;
};

// What a fit holds; what it still holds when it ends is released. The data
// are the caller's and must outlive the fit.
struct FitState {
    FitState(const Dims& dims, const UnitStore& data) : dm(dims), store(data) {}
    ~FitState();
    FitState(const FitState&) = delete;
    FitState& operator=(const FitState&) = delete;

    const Dims& dm;  // the model's sizes
    int iter = 0;    // the passes begun
    const UnitStore& store;
    ParameterSet ps{};
    PatternLists lists;
    std::unique_ptr<UnitLoop> loop;        // the first model's passes
    std::unique_ptr<GeneralLoop> general;  // or the general passes (dm.general)
    // When not empty, the values (theta) where the fit ended and no pass
    // can start (a singular v2): the moments come from the units'
    // covariances there.
    std::vector<double> end_theta;
    // The criterion the Newton finish maximises: false the log-likelihood,
    // true the REML criterion (fit/reml_sums.h), whose fit reports it in
    // the log-likelihood's place (ps.logl and ps.newlogl).
    bool reml = false;

    // The threads of the loop, for other work of the run.
    WorkerPool& pool() { return general ? general->pool() : loop->pool(); }

    // Frees the parameters, the pattern lists and the loop.
    void release();
};

// After the store is read: the lists of its missingness patterns.
void build_pattern_lists(FitState& fit);
// The parameter set, zero, with the loop's start values logl 0, newlogl and
// Dpar 10000.
void allocate_parameters(FitState& fit);

// The unit loop on `threads` threads.
void start_loop(FitState& fit, int threads);

// The loop test: true while the log-likelihood rose by more than the
// tolerance (the programs' 1e-6).
bool rising(const FitState& fit, double tolerance = 1e-6);

// One pass at the estimates in fit.ps (it counts in fit.iter).
bool fit_pass(FitState& fit, bool fatal = true);

// uhat of every unit (d2 each, list order) and ro of every observed record
// (store order; nY each in the general passes) at the working values of the
// last pass, or at end_theta.
void last_pass_moments(FitState& fit, std::vector<double>& uhat, std::vector<double>& roR,
                       std::vector<double>& roC, std::vector<double>* Vu = nullptr);

}  // namespace mlfs
