// The file names of the profile a program is built for.
#pragma once

#include "profile/model_profile.h"
#include "program/run_names.h"

namespace mlfs {

inline RunNames profile_run_names() {
    return {ModelProfile::name, ModelProfile::file_L2, ModelProfile::file_L1R,
            ModelProfile::file_L1C};
}

}  // namespace mlfs
