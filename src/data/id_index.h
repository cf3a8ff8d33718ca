// An index of level-2 IDs: open addressing with linear probing in one flat
// array, so that a lookup costs one cache line rather than a chain of nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mlfs {

class IdIndex {
public:
    // Adds id with value; false (and nothing changed) when id is present.
    bool insert(int id, int value);
    // The value of id, or -1 when it is absent.
    int find(int id) const;

private:
    struct Slot {
        int id;
        int value;  // -1: empty
    };
    size_t slot_of(int id) const {
        return static_cast<size_t>((static_cast<uint32_t>(id) * 0x9E3779B1u) >> shift_);
    }
    void grow();

    std::vector<Slot> slots_;
    size_t used_ = 0;
    int shift_ = 32;
};

}  // namespace mlfs
