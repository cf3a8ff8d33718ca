// A size known when the code is compiled, which converts to int wherever a
// size is used.
#pragma once

#include <type_traits>

namespace mlfs {

template <int N>
using Int = std::integral_constant<int, N>;

}  // namespace mlfs
