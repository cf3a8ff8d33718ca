// The staged records sorted by missingness pattern, their observed parts,
// and their lists of distinct patterns.
#pragma once

#include "data/pattern_node.h"
#include "reference/records.h"

using namespace mlfs;

// Stable sort of the level-2 list and of every level-1 list by pattern
// (byte order: observed before missing). Returns the new head.
L2Unit* sort_by_pattern(L2Unit* head);

// Fills the observed parts of every unit and record with nval > 0.
void setup_observed(L2Unit* head);

// Returns the head of the level-2 list of patterns; sets every unit's patNode.
PatternNode* build_L2_svlist(L2Unit* head);

// Builds the kind-R and kind-C lists; sets every record's patNode.
void build_L1_svlists(L2Unit* head, PatternNode*& listR, PatternNode*& listC);

