// What the environment asks of a run's imputations: MLFS_IMPUTE=M (M
// imputed data sets after the fit, none when unset), MLFS_IMPUTE_SEED=S (a
// whole number, default 1), MLFS_IMPUTE_METHOD=proper|fixed (default
// proper) and MLFS_IMPUTE_OUTPUT=long|cells (every cell of every data set,
// the default, or only the drawn cells). A value that is not one of these
// ends the run before anything is read.
#pragma once

#include <cstdint>

#include "impute/imputation.h"

namespace mlfs {

inline constexpr int kMaxImputations = 10000;

struct ImputeRequest {
    int M = 0;  // 0: no imputations
    uint64_t seed = 1;
    ImputeMethod method = ImputeMethod::proper;
    bool cells_only = false;
};

ImputeRequest impute_request();

}  // namespace mlfs
