// Fatal messages for data files that cannot be read as the model's input.
// Each names the file, the record (its ordinal in the file) and the token.
#pragma once

#include <string>
#include <string_view>

namespace mlfs {

// Each stops the reading with a Fault (matrix/fault.h) holding its message.
[[noreturn]] void fail_with(const std::string& message);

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

}  // namespace mlfs
