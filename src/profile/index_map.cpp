/*
 * Fills an n x n table in two passes: n = 3 gives rows 0 1 2, 1 3 4, 2 4 5.
 */
#include "profile/index_map.h"

int v2idx[d2 * d2];
int sgRRidx[1];
int sgCCidx[1];

void build_index_map(int* t, int n) {
    int counter = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) t[i * n + j] = counter++;
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j) t[j * n + i] = t[i * n + j];
}
