/*
 * Maps IDs to non-negative values in a power-of-two table; insert grows it before it is more than
 * half full, so a probe, which stops at an empty slot, ends.
 */
#include "data/id_index.h"

namespace mlfs {

void IdIndex::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    size_t capacity = old.empty() ? 64 : 2 * old.size();
    slots_.assign(capacity, Slot{0, -1});
    shift_ = 32;
    // Keeps the top log2(capacity) bits of the hash: 64 slots take six halvings, so the shift is
    // 32 - 6 = 26.
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    used_ = 0;
    for (const Slot& s : old)
        if (s.value >= 0) insert(s.id, s.value);
}

bool IdIndex::insert(int id, int value) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot_of(id);; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.value < 0) {
            s = Slot{id, value};
            ++used_;
            return true;
        }
        if (s.id == id) return false;
    }
}

int IdIndex::find(int id) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot_of(id);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.value < 0) return -1;
        if (s.id == id) return s.value;
    }
}

}  // namespace mlfs
