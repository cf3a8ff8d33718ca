// The core built for shapes read at run time (mlfs --profile and the
// library): its sizes are those of a RuntimeDims.
#pragma once

#include "profile/runtime_dims.h"

namespace mlfs {
using Dims = RuntimeDims;
}  // namespace mlfs
