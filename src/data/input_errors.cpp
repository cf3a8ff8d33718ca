/*
 * Builds the message for each kind of bad input and stops the reading through fail_with, the one
 * place that raises the fault. Text taken from the data passes through shown first, so control
 * bytes in a damaged file reach the terminal as escapes.
 */
#include "data/input_errors.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "matrix/fault.h"

namespace mlfs {

namespace {

// The token as it can be shown on a terminal: at most 40 characters, bytes
// outside printable ASCII written as \xNN.
std::string shown(std::string_view token, bool truncated = false) {
    std::string out;
    // The limit counts bytes of the token, not of the output: 40 unprintable bytes come out as 160
    // characters.
    size_t n = token.size() < 40 ? token.size() : 40;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        // Quotes and backslashes are escaped too, so that the closing quote of a message and its
        // \xNN forms stay unambiguous: a"b is shown as a\x22b.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    // Only the head of a truncated token is known, so its size is given as a lower bound, even at
    // 40 bytes or fewer. A whole token of 41 bytes ends in "... (41 characters)".
    if (truncated)
        out += "... (more than " + std::to_string(token.size()) + " characters)";
    else if (token.size() > n)
        out += "... (" + std::to_string(token.size()) + " characters)";
    return out;
}

}  // namespace

void fail_with(const std::string& message) { fail(FaultKind::input, message); }

void fail_cannot_open(const char* file_name) {
    fail_with(format_message("\nCannot open input file %s!\n", file_name));
}

void fail_cannot_read(const char* file_name) {
    fail_with(format_message("\nCannot read input file %s!\n", file_name));
}

void fail_bad_id(const char* file_name, long record, std::string_view token, bool truncated) {
    // The string made by shown lives until the whole expression ends, so its c_str() stays valid
    // while the message is formatted.
    fail_with(format_message("\nInvalid ID \"%s\" in record %ld of %s: not a whole number in the 32-bit range!\n",
                shown(token, truncated).c_str(), record, file_name));
}

void fail_bad_covariate(const char* file_name, long record, std::string_view token, bool truncated) {
    fail_with(format_message("\nInvalid covariate \"%s\" in record %ld of %s: not a number!\n",
                shown(token, truncated).c_str(), record, file_name));
}

void fail_bad_outcome(const char* file_name, long record, std::string_view token, bool truncated) {
    fail_with(format_message("\nInvalid outcome value \"%s\" in record %ld of %s: neither a number nor a missing mark!\n",
                shown(token, truncated).c_str(), record, file_name));
}

void fail_not_finite(const char* file_name, long record, std::string_view token) {
    fail_with(format_message("\nNumber \"%s\" in record %ld of %s is not finite!\n", shown(token).c_str(), record,
                file_name));
}

void fail_truncated(const char* file_name, long record) {
    fail_with(format_message("\nFile %s ends inside record %ld!\n", file_name, record));
}

void fail_no_units(const char* file_name) {
    fail_with(format_message("\nNo level-2 units in %s!\n", file_name));
}

void fail_unknown_unit(int id, const char* kind_name) {
    fail_with(format_message("\nL2 ID %d IN %s Input Does Not Exist in L2 List!\n", id, kind_name));
}

}  // namespace mlfs
