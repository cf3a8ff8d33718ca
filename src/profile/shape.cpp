/*
 * Counts the terms of each level-2 design to get the model's sizes, then keeps the name and
 * designs beside them.
 */
#include "profile/shape.h"

namespace mlfs {

namespace {

// Rows {0, 1} and {0} give 3.
int columns(const Level2Design& design) {
    int k = 0;
    for (const auto& terms : design) k += static_cast<int>(terms.size());
    return k;
}

}  // namespace

Shape shape_of(const ProfileDescription& d) {
    Shape s;
    static_cast<ModelSizes&>(s) =
        model_sizes(d, columns(d.xbetaR), columns(d.xbetaC), columns(d.xbetaY));
    s.name = d.name;
    s.xbetaR = d.xbetaR;
    s.xbetaC = d.xbetaC;
    s.xbetaY = d.xbetaY;
    return s;
}

}  // namespace mlfs
