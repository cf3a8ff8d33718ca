// One unit's part of a pass in one sweep: its conditional moments, its
// log-likelihood contribution and its score vector, from the unit's data
// and the constants of the pass. The operations and their order are those
// of the stage-by-stage steps (compute_residuals .. score_sgCC), so every
// double is the same; work matrices live on the stack, and what the sums
// of the pass need is left in UnitOut and RecordOut. Nothing is printed:
// a matrix that is not positive definite is returned as a status, and the
// caller reports it.
#pragma once

#include "cluster/pass_constants.h"
#include "data/unit_store.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace mlfs {

enum class UnitStatus { ok, Om11_failed, Del_failed };

// The arrays point into a UnitOutStore, at the model's own sizes.
struct UnitOut {
    double* Sj;    // npar
    double* Euu;   // d2 x d2
    double* uhat;  // d2
    double* Vu = nullptr;  // d2 x d2, the conditional covariance of u, when wanted
    double loglik;
    bool xv_finite;  // every element of Xbeta2t * v2I is finite
    UnitStatus status;
};

// The results of n units, each unit's arrays together and on cache lines
// of their own, so that the threads that write them share none.
class UnitOutStore {
public:
    void resize(const Dims& dm, size_t n);
    UnitOut& operator[](size_t u) { return out_[u]; }
    const UnitOut& operator[](size_t u) const { return out_[u]; }
    const UnitOut* data() const { return out_.data(); }

private:
    std::unique_ptr<double[]> arrays_;
    std::vector<UnitOut> out_;
};

// Per level-1 record: the conditional mean of its error and its second
// moment; ro, the residual from the unit's conditional mean (observed
// records only). Three arrays rather than one of structs: each sum of the
// pass reads one of them, from another thread's cache.
struct RecordOut {
    double* ehat;
    double* Eee;
    double* ro;
    RecordOut operator+(long k) const { return {ehat + k, Eee + k, ro + k}; }
};

// failedDel (qRC x qRC), when given, receives Del when it is not positive
// definite, for the report of the failure.
// recR and recC: the unit's first record of each kind in the store.
UnitStatus unit_pass_steps(const Dims& dm, const UnitData& u, const double* recR,
                           const double* recC, const PassConstants& pc, UnitOut& out, RecordOut outR,
                           RecordOut outC, double* failedDel = nullptr);

// Row i of Xbeta2t * v2I (d2 elements) for a unit whose designed entries
// are x (k2), as the sums of the pass and the score form it.
void xbeta2t_v2I_row(const Dims& dm, const double* x, const PassConstants& pc, int i,
                     double* row);

}  // namespace mlfs
