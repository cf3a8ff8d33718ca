// A zero-filled temporary of n doubles: on the stack when it is small (the
// per-unit products), from alloc_mem otherwise. No heap use in a pass for
// the sizes that the unit computations need.
#pragma once

#include <cstring>

#include "matrix/matrix.h"

namespace mlfs {

class Scratch {
public:
    explicit Scratch(long n) {
        if (n <= kInline) {
            p_ = inline_;
            if (n > 0) std::memset(inline_, 0, sizeof(double) * static_cast<size_t>(n));
        } else {
            heap_ = alloc_mem(1, static_cast<int>(n));
            p_ = heap_[0];
        }
    }
    ~Scratch() { free_mem(heap_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    double* get() { return p_; }

private:
    static constexpr long kInline = 512;
    double inline_[kInline];
    double* p_ = nullptr;
    Matrix heap_ = nullptr;
};

}  // namespace mlfs
