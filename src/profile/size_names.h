// The sizes of a model by name: the one list that the description's keys,
// mlfs_shape_size and the front ends answer to. The counts a description
// gives carry their range.
#pragma once

#include <cstring>

#include "profile/description.h"
#include "profile/model_sizes.h"

namespace mlfs {

struct SizeName {
    const char* name;
    int ModelSizes::*size;
    int lo = 0, hi = -1;  // a count of a description: its range; hi < 0: a size that follows
    bool described() const { return hi >= 0; }
};

inline constexpr SizeName kSizeNames[] = {
    {"nY2", &ModelSizes::nY2, 0, kMaxY},   {"nYR", &ModelSizes::nYR, 1, kMaxY},
    {"nYC", &ModelSizes::nYC, 0, kMaxY},   {"nW2", &ModelSizes::nW2, 0, kMaxW2},
    {"nZR", &ModelSizes::nZR, 0, kMaxZ},   {"nDR", &ModelSizes::nDR, 0, kMaxD},
    {"nZC", &ModelSizes::nZC, 0, kMaxZ},   {"nDC", &ModelSizes::nDC, 0, kMaxD},
    {"qR", &ModelSizes::qR},               {"qC", &ModelSizes::qC},
    {"d2", &ModelSizes::d2},               {"nalpha", &ModelSizes::nalpha},
    {"nv2", &ModelSizes::nv2},             {"nsR", &ModelSizes::nsR},
    {"nsC", &ModelSizes::nsC},             {"npar", &ModelSizes::npar},
    {"general", &ModelSizes::general},
};

// The entry of `name`, or nullptr.
inline const SizeName* find_size(const char* name) {
    for (const SizeName& e : kSizeNames)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// The size `name` of s, or -1 for a name not in the list.
inline int size_named(const ModelSizes& s, const char* name) {
    const SizeName* e = find_size(name);
    return e == nullptr ? -1 : s.*(e->size);
}

}  // namespace mlfs
