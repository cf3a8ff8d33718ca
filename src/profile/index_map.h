// Index maps from the elements of a symmetric matrix to the numbers of its
// distinct elements, row by row along the upper triangle.
#pragma once

#include "profile/model_profile.h"

// Fills t (n x n, row-major): (i, j) and (j, i) with i <= j get
// i*n - i*(i-1)/2 + (j - i).
void build_index_map(int* t, int n);

// The maps of v2 (d2 x d2), sgRR and sgCC (1 x 1), built once by the driver.
extern int v2idx[d2 * d2];
extern int sgRRidx[1];
extern int sgCCidx[1];
