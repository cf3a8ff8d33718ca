// The sums of a general pass and the new estimates formed from them. Each
// task owns a set of elements and adds to them unit by unit in list order,
// record by record in store order, so every sum is the same double on any
// number of threads.
#pragma once

#include <vector>

#include "cluster/general_constants.h"
#include "cluster/general_steps.h"
#include "cluster/parameter_set.h"

namespace mlfs {

// The normal equations of the blocks of alpha: alpR and alpC (D' SigI D and
// the scores D' SigI ehat), the level-2 block (Xbeta2' v2I Xbeta2 and
// Xbeta2' v2I uhat).
struct GeneralSums {
    std::vector<double> DD[2], DY[2], XX, XY;
    int observed[2] = {0, 0};  // records with an observed outcome, of each kind
    void reset(const Dims& dm);
};

// A block of consecutive units with the results of their steps.
struct GeneralBlock {
    size_t first;  // list position of its first unit
    int n;
    const UnitOut* out;            // one per unit
    GeneralRecordOut rec[2];       // from the block's first record of each kind
};

enum class GeneralPart { moments, S2_rows, XX_rows, DD_R, DD_C };
struct GeneralTask {
    GeneralPart part;
    int begin, end;
};

std::vector<GeneralTask> plan_general_tasks(const Dims& dm, int threads);

// Adds the block's terms to the task's elements: ps.v2, sgRR, sgCC and
// newlogl (moments), ps.S2, or `sums`.
void add_general_block(const Dims& dm, const UnitStore& store, const GeneralConstants& gc,
                       const GeneralTask& task, const GeneralBlock& b, GeneralSums& sums,
                       ParameterSet& ps);

// The new estimates: v2 the average of Euu over the units, each kind's Sig
// the average of Eee over its records with an observed outcome, the blocks
// of alpha by their normal equations, S2I. A matrix that is not positive
// definite ends the run; with fatal false the call only returns false.
bool finish_general_estimates(const Dims& dm, GeneralSums& sums, ParameterSet& ps,
                              const UnitStore& store, bool fatal = true);

}  // namespace mlfs
