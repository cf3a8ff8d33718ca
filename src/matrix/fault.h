// A fatal condition of a fit: the computation stops and the fault travels up
// as an exception holding the message, the exact text the program prints
// (lines of chol first, then the caller's line, as "\nMatrix, v2 in
// update_par(), Not Positive Definite!!!\n"), with its kind and, for a
// matrix of a pass that is not positive definite, which matrix it is, so
// that a caller tells faults apart without reading the text. Nothing below
// the program prints it or ends the process; the program prints it and
// exits with 1, the C interface returns the kind's status with the message.
// Fault is a std::exception, its what() the message: a catch of the
// standard exceptions (a front end's, the summary's) shows the text too.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace mlfs {

// What went wrong, as the C interface's statuses tell it apart.
enum class FaultKind {
    input,        // a data file, an array or an argument of a run that is not valid
    description,  // a profile description that is not valid ("<file>:<line>: ...")
    numeric,      // a matrix that is not positive definite, a value that is not finite
    memory,       // memory the system would not give
    threads,      // threads the system would not start
    stopped,      // the caller's progress callback asked the loop to stop
    pass_limit,   // the loop reached the caller's limit of passes: an end, not an error
};

// The matrix of a pass whose factor failed, where its failure at the first
// pass has a meaning of its own: the start values, the cross-products of
// the fixed terms and of the terms of the means, the information matrix.
enum class FaultMatrix {
    none,
    v2,    // v2 in update_par()
    v211,  // v211 in update_par()
    sgRR,  // sgRR in update_par()
    sgCC,  // sgCC in update_par()
    DD_R,  // DD in estimate_alpR()
    DD_C,  // DD in estimate_alpC()
    XX,    // XX in estimate_alp2()
    S2,    // S2 in estimate_S2I()
};

struct Fault : std::exception {
    Fault(FaultKind k, std::string text, FaultMatrix m = FaultMatrix::none)
        : kind(k), message(std::move(text)), matrix(m) {}
    const char* what() const noexcept override { return message.c_str(); }

    FaultKind kind;
    std::string message;
    FaultMatrix matrix;
};

// Stops the computation with a fault of `kind` and `message` (throws Fault).
[[noreturn]] void fail(FaultKind kind, std::string message);
// Stops it with the numeric fault of `matrix`, which is not positive definite.
[[noreturn]] void fail_matrix(FaultMatrix matrix, std::string message);

// The text printf would print for `fmt` and its arguments.
std::string format_message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mlfs
