// Readers of the three data files.
#pragma once

#include "data/records.h"
#include "data/token_reader.h"

// Reads the level-2 list in file order, building every unit's designs; adds
// one to J per unit. A duplicate ID, bad token or an empty file ends the run.
L2Unit* read_L2(const char* file_name);

// Read the kind-R / kind-C records and put each at the front of its unit's
// list; an ID that is not in the level-2 list ends the run.
void read_L1R(const char* file_name, L2Unit* head);
void read_L1C(const char* file_name, L2Unit* head);

// Frees every record that the readers made and sets J, NR and NC to 0.
void release_records();

// Reads one level-1 record after its ID.
template <class K>
L1Unit<K>* read_L1_record(TokenReader& in);
