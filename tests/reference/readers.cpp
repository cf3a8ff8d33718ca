#include "reference/readers.h"

#include <cstdio>
#include <vector>

#include "data/designs.h"
#include "data/id_index.h"
#include "data/input_errors.h"
#include "data/unit_store.h"
#include "data/value_reader.h"
#include "matrix/fault.h"
#include "matrix/ops.h"
#include "reference/record_store.h"

using namespace mlfs;


int J = 0, NR = 0, NC = 0;

namespace {

template <class K>
RecordPool<L1Unit<K>>& pool_of();
template <>
RecordPool<L1UnitR>& pool_of<KindR>() { return record_store().recordsR; }
template <>
RecordPool<L1UnitC>& pool_of<KindC>() { return record_store().recordsC; }

// Records are read into compact inputs first and stored once the whole file
// is read, grouped by unit, so that each unit's records lie together in
// memory. The lists come out as if every record had been put at the front
// of its unit's list as it was read: in the reverse of file order.
template <class K>
void read_L1(const char* file_name, const char* kind_name, L2Unit* head) {
    // An index of the IDs keeps the lookups linear in the number of records.
    std::vector<L2Unit*> units;
    IdIndex index;
    for (L2Unit* unit = head; unit != nullptr; unit = unit->next) {
        index.insert(unit->id, static_cast<int>(units.size()));
        units.push_back(unit);
    }
    std::vector<L1Input<K>> inputs;
    TokenReader in(file_name);
    int id = 0;
    while (read_record_id(in, id)) {
        int found = index.find(id);
        if (found < 0) {
            fail(FaultKind::input,
                 format_message("\nL2 ID %d IN %s Input Does Not Exist in L2 List!\n", id, kind_name));
        }
        inputs.emplace_back();
        inputs.back().unit = found;
        read_L1_record<K>(in, inputs.back());
    }

    // Stable grouping by unit: first[u] .. first[u + 1] - 1 are the inputs
    // of unit u in file order.
    std::vector<size_t> first(units.size() + 1, 0);
    for (const auto& input : inputs) ++first[static_cast<size_t>(input.unit) + 1];
    for (size_t u = 0; u < units.size(); ++u) first[u + 1] += first[u];
    std::vector<size_t> order(inputs.size());
    {
        std::vector<size_t> next(first.begin(), first.end() - 1);
        for (size_t i = 0; i < inputs.size(); ++i) order[next[static_cast<size_t>(inputs[i].unit)]++] = i;
    }
    // Each unit's records are made last-read first and appended, so that the
    // list (reverse file order) also runs forward through memory.
    for (size_t u = 0; u < units.size(); ++u) {
        L2Unit* unit = units[u];
        L1Unit<K>* tail = nullptr;
        for (size_t k = first[u + 1]; k-- > first[u];) {
            L1Unit<K>* rec = pool_of<K>().make();
            build_L1_record(inputs[order[k]], rec);
            if constexpr (K::block == 0) {
                unit->n1Rval += rec->nval;
                unit->n1R += 1;
                NR += 1;
                if (tail == nullptr) unit->headR = rec; else tail->next = rec;
            } else {
                unit->n1Cval += rec->nval;
                unit->n1C += 1;
                NC += 1;
                if (tail == nullptr) unit->headC = rec; else tail->next = rec;
            }
            tail = rec;
        }
    }
}

}  // namespace

L2Unit* read_L2(const char* file_name) {
    TokenReader in(file_name);
    L2Unit* head = nullptr;
    L2Unit* tail = nullptr;
    IdIndex seen;
    int id = 0;
    while (read_record_id(in, id)) {
        if (!seen.insert(id, 0)) {
            fail(FaultKind::input, format_message("Double Entries of Level-2 ID %d!\n", id));
        }
        L2Unit* unit = record_store().units.make();
        unit->id = id;
        char c = read_value(in, unit->Y2[0]);
        unit->pattern[0] = c;
        unit->pattern[1] = '\0';
        if (c == '0') unit->nval = 1;
        mat_zero(unit->X2, 1, p2);
        unit->X2[0] = 1.0;
        for (int j = 1; j <= nW2; ++j) read_covariate(in, unit->X2[j]);
        build_designs(kDims, unit->X2, unit->XbetaR, unit->XbetaC, unit->Xbeta2, unit->Xbeta2t);
        J += 1;
        if (tail == nullptr) head = unit; else tail->next = unit;
        tail = unit;
    }
    if (head == nullptr) fail_no_units(file_name);
    return head;
}

template <class K>
void read_L1_record(TokenReader& in, L1Input<K>& input) {
    input.nval = 0;
    for (int i = 0; i < K::nY; ++i) {
        char c = read_value(in, input.y[i]);
        input.pattern[i] = c;
        if (c == '0') input.nval += 1;
    }
    input.pattern[K::nY] = '\0';
    for (int j = 0; j < K::nZ; ++j) read_covariate(in, input.z[j]);
    for (int j = 0; j < K::nD; ++j) read_covariate(in, input.d[j]);
}

template <class K>
void build_L1_record(const L1Input<K>& input, L1Unit<K>* rec) {
    for (int i = 0; i < K::nY; ++i) rec->y[i] = input.y[i];
    for (int i = 0; i <= K::nY; ++i) rec->pattern[i] = input.pattern[i];
    rec->nval = input.nval;
    mat_zero(rec->Z, K::nY, K::q);
    rec->Z[0] = 1.0;
    for (int j = 1; j <= K::nZ; ++j) rec->Z[j] = input.z[j - 1];
    for (int i = 1; i < K::nY; ++i)
        for (int j = 0; j < 1 + K::nZ; ++j) rec->Z[i * K::q + i * (1 + K::nZ) + j] = rec->Z[j];
    mat_transpose(rec->Z, rec->Zt, K::nY, K::q);
    mat_zero(rec->D, K::nY, K::p);
    for (int j = 0; j < K::nD; ++j) rec->D[j] = input.d[j];
    for (int i = 1; i < K::nY; ++i)
        for (int j = 0; j < K::nD; ++j) rec->D[i * K::p + i * K::nD + j] = rec->D[j];
    mat_transpose(rec->D, rec->Dt, K::nY, K::p);
}

void release_records() {
    record_store() = RecordStore{};
    J = NR = NC = 0;
}

template void read_L1_record<KindR>(TokenReader&, L1Input<KindR>&);
template void read_L1_record<KindC>(TokenReader&, L1Input<KindC>&);
template void build_L1_record<KindR>(const L1Input<KindR>&, L1UnitR*);
template void build_L1_record<KindC>(const L1Input<KindC>&, L1UnitC*);

void read_L1R(const char* file_name, L2Unit* head) { read_L1<KindR>(file_name, "L1R", head); }
void read_L1C(const char* file_name, L2Unit* head) { read_L1<KindC>(file_name, "L1C", head); }
