// Fatal messages for data files that cannot be read as the model's input.
// Each names the file, the record (its ordinal in the file) and the token.
#pragma once

#include <string>
#include <string_view>

// A reader on a thread of its own must not end the run: while a
// DeferredFailures object lives on a thread, the failures below (and
// fail_with) keep their message and throw ReadFailure instead, and the
// thread that reads the files in order reports the first of them.
struct ReadFailure {};
[[noreturn]] void fail_with(const std::string& message);
class DeferredFailures {
public:
    DeferredFailures();
    ~DeferredFailures();
    DeferredFailures(const DeferredFailures&) = delete;
    DeferredFailures& operator=(const DeferredFailures&) = delete;
    const std::string& message() const { return message_; }

private:
    friend void fail_with(const std::string& message);
    std::string message_;
};

// fail_with prints the message and ends the run, or defers it (see above).

[[noreturn]] void fail_cannot_open(const char* file_name);
[[noreturn]] void fail_cannot_read(const char* file_name);
// `truncated`: the token is only the head of a longer one.
[[noreturn]] void fail_bad_id(const char* file_name, long record, std::string_view token,
                              bool truncated = false);
[[noreturn]] void fail_bad_covariate(const char* file_name, long record, std::string_view token,
                                     bool truncated = false);
[[noreturn]] void fail_bad_outcome(const char* file_name, long record, std::string_view token,
                                   bool truncated = false);
[[noreturn]] void fail_not_finite(const char* file_name, long record, std::string_view token);
[[noreturn]] void fail_truncated(const char* file_name, long record);
[[noreturn]] void fail_no_units(const char* file_name);
// A level-1 record (kind "L1R" or "L1C") of a unit that is not in the level-2 list.
[[noreturn]] void fail_unknown_unit(int id, const char* kind_name);
