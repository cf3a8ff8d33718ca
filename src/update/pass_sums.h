// The sums that the new estimates of a pass are formed from, added block by
// block as the units of the block are finished. Every element of every sum
// receives its terms unit by unit and record by record in list order,
// exactly as the stage-by-stage updates add them, so the sums are the same
// doubles. The work is split into tasks by elements, never by units: any
// task may run on any thread, and a task owns the elements it adds to.
#pragma once

#include <vector>

#include "cluster/unit_kernel.h"
#include "cluster/parameter_set.h"

namespace mlfs {

// The sums of a pass besides those kept in the ParameterSet (v2, sgRR,
// sgCC, S2 and newlogl): the normal equations of the three alpha blocks.
// Each array holds its sums from its start, with the model's own sizes.
struct AlphaSums {
    alignas(64) double DDR[Dims::cap_nD * Dims::cap_nD];
    alignas(64) double DYR[Dims::cap_nD];
    alignas(64) double DDC[Dims::cap_nD * Dims::cap_nD];
    alignas(64) double DYC[Dims::cap_nD];
    alignas(64) double XX[Dims::cap_k2 * Dims::cap_k2];
    alignas(64) double XY[Dims::cap_k2];
};

// A block of consecutive units of the list with the results of their steps.
struct UnitBlock {
    const UnitData* units;  // the block's first unit
    int n;
    const double* recR;     // the store's records of each kind
    const double* recC;
    const UnitOut* out;     // one per unit of the block
    RecordOut outR;  // one per record, from the block's first record
    RecordOut outC;
};

enum class SumPart { S2_rows, XX_rows, DD_R, DD_C, moments };
struct SumTask {
    SumPart part;
    int begin, end;  // rows of the part
};

// The tasks of a pass, enough for `threads` threads to share, for units
// with about recordsR and recordsC records of each kind.
std::vector<SumTask> plan_sum_tasks(const Dims& dm, int threads, double recordsR,
                                    double recordsC);

// Adds the block's terms to the elements of the task.
void add_block(const Dims& dm, const SumTask& task, const UnitBlock& block, const PassConstants& pc,
               AlphaSums& sums, ParameterSet& ps);

// After the last block: the new v2, sgRR and sgCC, the three blocks of
// alpha and S2I, in the order and with the messages of estimate_cov,
// estimate_alpR, estimate_alpC, estimate_alp2 and estimate_S2I. A matrix
// that is not positive definite ends the run with their messages; with
// fatal false it only returns false, having printed nothing. `store` gives
// the counts the covariances are averaged over.
bool finish_estimates(const Dims& dm, AlphaSums& sums, ParameterSet& ps, const UnitStore& store,
                      bool fatal = true);

}  // namespace mlfs
