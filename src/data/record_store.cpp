/*
 * Holds the one program-wide store of records and can rebuild it in list order. The rebuild copies
 * each unit and its records into fresh pools and then replaces the old store, which invalidates
 * every pointer into it.
 */
#include "data/record_store.h"

#include <utility>

RecordStore& record_store() {
    static RecordStore store;
    return store;
}

namespace {

template <class Rec>
Rec* copy_list(const Rec* rec, RecordPool<Rec>& pool) {
    Rec* head = nullptr;
    Rec* tail = nullptr;
    for (; rec != nullptr; rec = rec->next) {
        Rec* copy = pool.make();
        *copy = *rec;
        // The copied link still points into the old store.
        copy->next = nullptr;
        if (tail == nullptr) head = copy; else tail->next = copy;
        tail = copy;
    }
    return head;
}

}  // namespace

L2Unit* store_in_list_order(L2Unit* head) {
    RecordStore fresh;
    L2Unit* new_head = nullptr;
    L2Unit* tail = nullptr;
    for (const L2Unit* u = head; u != nullptr; u = u->next) {
        L2Unit* copy = fresh.units.make();
        *copy = *u;
        copy->next = nullptr;
        copy->headR = copy_list(u->headR, fresh.recordsR);
        copy->headC = copy_list(u->headC, fresh.recordsC);
        if (tail == nullptr) new_head = copy; else tail->next = copy;
        tail = copy;
    }
    // Has to wait until all copying is done, as it frees the old records. Moving the pools leaves
    // their chunks in place, so new_head stays valid.
    record_store() = std::move(fresh);
    return new_head;
}
