// The lists of distinct missingness patterns of each level and kind, and
// their observed variances.
#pragma once

#include "data/pattern_node.h"
#include "data/unit_store.h"

namespace mlfs {

// The three lists of the patterns that occur in the store: level 2, kind R,
// kind C.
void build_svlists(const UnitStore& store, PatternNode*& listL2, PatternNode*& listR,
                   PatternNode*& listC);

// Finds or inserts (in ascending byte order) the node of `pattern` (length m,
// a observed values) and points patNode at it. Returns the list's head.
PatternNode* add_sv_node(PatternNode* list, PatternNode*& patNode, const char* pattern, int m,
                         int a);

// Recomputes sv, Vrow, Vcol, svInv, det and svInvFull of every node with
// observed values from V (m x m). An sv that is not positive definite ends
// the run.
void update_sv(PatternNode* list, const double* V, int m);

// Frees every node of the list with its matrices and pattern.
void release_sv_list(PatternNode* list);

}  // namespace mlfs
