// A fatal condition of a fit: the computation stops and the fault travels up
// as a value holding the message, the exact text the program prints (lines
// of chol first, then the caller's line, as "\nMatrix, v2 in update_par(),
// Not Positive Definite!!!\n"). Nothing below the program prints it or ends
// the process; the program prints it to standard output and exits with 1.
#pragma once

#include <string>

namespace mlfs {

struct Fault {
    std::string message;
};

// Stops the computation with `message` (throws Fault).
[[noreturn]] void fail(std::string message);

// The text printf would print for `fmt` and its arguments.
std::string format_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mlfs
