/*
 * Turns the data files into a linked list of level-2 units, each holding its own lists of level-1
 * records. read_L2 has to come first, since read_L1 attaches each record to a unit found by its
 * ID. The pools of record_store() own all units and records, so the pointers passed around own
 * nothing and dangle after release_records.
 */
#include "data/readers.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "data/designs.h"
#include "data/input_errors.h"
#include "data/record_store.h"
#include "data/value_reader.h"
#include "matrix/fatal.h"
#include "matrix/ops.h"

// Running totals of units, kind-R and kind-C records: a second read without release_records adds
// to them.
int J = 0, NR = 0, NC = 0;

namespace {

template <class K>
RecordPool<L1Unit<K>>& pool_of();
template <>
RecordPool<L1UnitR>& pool_of<KindR>() { return record_store().recordsR; }
template <>
RecordPool<L1UnitC>& pool_of<KindC>() { return record_store().recordsC; }

template <class K>
void read_L1(const char* file_name, const char* kind_name, L2Unit* head) {
    // An index of the IDs keeps the lookups linear in the number of records.
    std::unordered_map<int, L2Unit*> index;
    // emplace would keep the first of two equal IDs, but read_L2 has already refused duplicates.
    for (L2Unit* unit = head; unit != nullptr; unit = unit->next) index.emplace(unit->id, unit);
    TokenReader in(file_name);
    int id = 0;
    while (read_record_id(in, id)) {
        auto found = index.find(id);
        if (found == index.end()) {
            std::printf("\nL2 ID %d IN %s Input Does Not Exist in L2 List!\n", id, kind_name);
            fatal_exit();
        }
        L2Unit* unit = found->second;
        L1Unit<K>* rec = read_L1_record<K>(in);
        if constexpr (K::block == 0) {
            // Adds observed outcomes, not records: a record with two observed outcomes adds 2 here
            // and 1 to n1R.
            unit->n1Rval += rec->nval;
            unit->n1R += 1;
            NR += 1;
            // Adding at the front needs no tail pointer and leaves the list in reverse file order:
            // records 1, 2, 3 end up as 3, 2, 1.
            rec->next = unit->headR;
            unit->headR = rec;
        } else {
            unit->n1Cval += rec->nval;
            unit->n1C += 1;
            NC += 1;
            rec->next = unit->headC;
            unit->headC = rec;
        }
    }
}

}  // namespace

L2Unit* read_L2(const char* file_name) {
    TokenReader in(file_name);
    L2Unit* head = nullptr;
    L2Unit* tail = nullptr;
    std::unordered_set<int> seen;
    int id = 0;
    while (read_record_id(in, id)) {
        if (!seen.insert(id).second) {
            std::printf("Double Entries of Level-2 ID %d!\n", id);
            fatal_exit();
        }
        L2Unit* unit = record_store().units.make();
        unit->id = id;
        char c = read_value(in, unit->Y2[0]);
        unit->pattern[0] = c;
        unit->pattern[1] = '\0';
        // Otherwise nval keeps the 0 of the zero-filled pool.
        if (c == '0') unit->nval = 1;
        mat_zero(unit->X2, 1, p2);
        // The intercept; the covariates read from the file start at index 1.
        unit->X2[0] = 1.0;
        for (int j = 1; j <= nW2; ++j) read_covariate(in, unit->X2[j]);
        // The designs are built from X2, so this has to follow the covariate reads.
        build_designs(unit->X2, unit->XbetaR, unit->XbetaC, unit->Xbeta2, unit->Xbeta2t);
        J += 1;
        if (tail == nullptr) head = unit; else tail->next = unit;
        tail = unit;
    }
    if (head == nullptr) fail_no_units(file_name);
    return head;
}

template <class K>
L1Unit<K>* read_L1_record(TokenReader& in) {
    L1Unit<K>* rec = pool_of<K>().make();
    for (int i = 0; i < K::nY; ++i) {
        char c = read_value(in, rec->y[i]);
        rec->pattern[i] = c;
        if (c == '0') rec->nval += 1;
    }
    rec->pattern[K::nY] = '\0';
    mat_zero(rec->Z, K::nY, K::q);
    rec->Z[0] = 1.0;
    for (int j = 1; j <= K::nZ; ++j) read_covariate(in, rec->Z[j]);
    // Each further outcome gets the same covariates in its own block of columns. With nY = 2, nZ =
    // 1 and q = 4 the rows are 1 z 0 0 and 0 0 1 z.
    for (int i = 1; i < K::nY; ++i)
        for (int j = 0; j < 1 + K::nZ; ++j) rec->Z[i * K::q + i * (1 + K::nZ) + j] = rec->Z[j];
    mat_transpose(rec->Z, rec->Zt, K::nY, K::q);
    mat_zero(rec->D, K::nY, K::p);
    // Unlike Z, D has no intercept column, so reading starts at index 0.
    for (int j = 0; j < K::nD; ++j) read_covariate(in, rec->D[j]);
    for (int i = 1; i < K::nY; ++i)
        for (int j = 0; j < K::nD; ++j) rec->D[i * K::p + i * K::nD + j] = rec->D[j];
    mat_transpose(rec->D, rec->Dt, K::nY, K::p);
    return rec;
}

void release_records() {
    record_store() = RecordStore{};
    J = NR = NC = 0;
}

// The template's body is visible only here, so other source files can link to these two instances
// alone.
template L1UnitR* read_L1_record<KindR>(TokenReader&);
template L1UnitC* read_L1_record<KindC>(TokenReader&);

void read_L1R(const char* file_name, L2Unit* head) { read_L1<KindR>(file_name, "L1R", head); }
void read_L1C(const char* file_name, L2Unit* head) { read_L1<KindC>(file_name, "L1C", head); }
