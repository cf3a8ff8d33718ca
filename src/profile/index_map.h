// Index maps from the elements of a symmetric matrix to the numbers of its
// distinct elements, row by row along the upper triangle.
#pragma once

#include <array>

#include "profile/model_profile.h"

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

// The maps of v2 (d2 x d2), sgRR and sgCC (1 x 1).
inline constexpr std::array<int, d2 * d2> v2idx = index_map<d2>();
inline constexpr std::array<int, 1> sgRRidx = index_map<1>();
inline constexpr std::array<int, 1> sgCCidx = index_map<1>();
