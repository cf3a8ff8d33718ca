// Storage for the unit records: zero-filled, in chunks, never moved; the
// records live until the run releases them at its end.
#pragma once

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "matrix/fatal.h"

template <class T>
class RecordPool {
public:
    T* make() {
        if (used_ == kChunk || chunks_.empty()) {
            T* chunk = new (std::nothrow) T[kChunk]();
            if (chunk == nullptr) {
                std::printf("\nOut of memory while reading the data!\n");
                fatal_exit();
            }
            chunks_.emplace_back(chunk);
            used_ = 0;
        }
        return &chunks_.back()[used_++];
    }

    // Frees every record made so far; the pool can be used again.
    void release() {
        chunks_.clear();
        used_ = 0;
    }

private:
    static constexpr size_t kChunk = 4096;
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t used_ = 0;
};
