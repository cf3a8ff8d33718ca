// The staged readers of the three data files, into the staged records.
#pragma once

#include "data/token_reader.h"
#include "data/unit_store.h"
#include "reference/records.h"

using namespace mlfs;

// Reads the level-2 list in file order, building every unit's designs; adds
// one to J per unit. A duplicate ID, bad token or an empty file ends the run.
L2Unit* read_L2(const char* file_name);

// Read the kind-R / kind-C records and put each at the front of its unit's
// list; an ID that is not in the level-2 list ends the run.
void read_L1R(const char* file_name, L2Unit* head);
void read_L1C(const char* file_name, L2Unit* head);

// Frees every record that the staged readers made and sets J, NR and NC to 0.
void release_records();

// The tokens of one level-1 record as read from its file.
template <class K>
struct L1Input {
    int unit;  // position of its level-2 unit in the list
    int nval;
    char pattern[K::nY + 1];
    double y[K::nY];
    double z[K::nZ > 0 ? K::nZ : 1];  // a kind may have no z-covariate
    double d[K::nD];
};

// Reads one level-1 record after its ID: its outcome values (and their
// pattern), then its z- and d-covariates.
template <class K>
void read_L1_record(TokenReader& in, L1Input<K>& input);

// Fills a record's input fields from what was read: y, pattern, nval, and
// the designs Z (1, then the z-covariates), Zt, D and Dt.
template <class K>
void build_L1_record(const L1Input<K>& input, L1Unit<K>* rec);
