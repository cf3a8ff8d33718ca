// Index maps from the elements of a symmetric matrix to the numbers of its
// distinct elements, row by row along the upper triangle.
#pragma once

#include <array>

namespace mlfs {


// Fills t (n x n, row-major): (i, j) and (j, i) with i <= j get
// i*n - i*(i-1)/2 + (j - i).
constexpr void build_index_map(int* t, int n) {
    int counter = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) t[i * n + j] = counter++;
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j) t[j * n + i] = t[i * n + j];
}

// The map of an n x n matrix, made when the program is compiled.
template <int N>
constexpr std::array<int, N * N> index_map() {
    std::array<int, N * N> t{};
    build_index_map(t.data(), N);
    return t;
}

}  // namespace mlfs
