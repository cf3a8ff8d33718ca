// Storage for the unit records: zero-filled, in chunks, never moved; the
// records live until the run releases them at its end. Chunks start small
// and double up to a cap, so a small data set takes little memory (a level-2
// record of the larger profile is over 10 kB).
#pragma once

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "matrix/fault.h"

using namespace mlfs;

template <class T>
class RecordPool {
public:
    T* make() {
        if (used_ == size_) {
            size_ = chunks_.empty() ? kFirstChunk : std::min(2 * size_, kMaxChunk);
            T* chunk = new (std::nothrow) T[size_]();
            if (chunk == nullptr) {
                fail(FaultKind::memory,
                     format_message("\nOut of memory while reading the data!\n"));
            }
            chunks_.emplace_back(chunk);
            used_ = 0;
        }
        return &chunks_.back()[used_++];
    }

private:
    static constexpr size_t kFirstChunk = 16;
    static constexpr size_t kMaxChunk = 4096;
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t used_ = 0;
    size_t size_ = 0;  // records in the last chunk
};
