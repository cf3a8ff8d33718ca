/*
 * Throws the two forms of Fault and formats printf-style text into a string of exactly the needed
 * length.
 */
#include "matrix/fault.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace mlfs {

void fail(FaultKind kind, std::string message) { throw Fault(kind, std::move(message)); }

void fail_matrix(FaultMatrix matrix, std::string message) {
    throw Fault(FaultKind::numeric, std::move(message), matrix);
}

std::string format_message(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The measuring call uses up args, so the writing call needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

}  // namespace mlfs
