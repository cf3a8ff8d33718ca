// The sizes of the model the core is compiled for: `Dims` is
// StaticDims<profile> in a program built for one profile, RuntimeDims in
// the core for shapes read at run time. Code takes a `const Dims&` and
// reads every size from it, and sizes its arrays by Dims::cap_*.
#pragma once

#include "profile/selected_profile.h"

namespace mlfs {


}  // namespace mlfs
