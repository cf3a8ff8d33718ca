// The shape of a model known at run time: the sizes of a description
// (model_sizes(), as a program built for one profile has them at compile
// time) and its level-2 designs.
#pragma once

#include <string>

#include "profile/description.h"
#include "profile/model_sizes.h"

namespace mlfs {

struct Shape : ModelSizes {
    std::string name;
    Level2Design xbetaR, xbetaC, xbetaY;
};

// The shape of the profile `d` describes.
Shape shape_of(const ProfileDescription& d);

}  // namespace mlfs
