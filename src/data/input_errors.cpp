#include "data/input_errors.h"

#include <cstdio>
#include <string>

#include "matrix/fatal.h"

namespace {

// The token as it can be shown on a terminal: at most 40 characters, bytes
// outside printable ASCII written as \xNN.
std::string shown(std::string_view token, bool truncated = false) {
    std::string out;
    size_t n = token.size() < 40 ? token.size() : 40;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (truncated)
        out += "... (more than " + std::to_string(token.size()) + " characters)";
    else if (token.size() > n)
        out += "... (" + std::to_string(token.size()) + " characters)";
    return out;
}

}  // namespace

void fail_cannot_open(const char* file_name) {
    std::printf("\nCannot open input file %s!\n", file_name);
    fatal_exit();
}

void fail_cannot_read(const char* file_name) {
    std::printf("\nCannot read input file %s!\n", file_name);
    fatal_exit();
}

void fail_bad_id(const char* file_name, long record, std::string_view token, bool truncated) {
    std::printf("\nInvalid ID \"%s\" in record %ld of %s: not a whole number in the 32-bit range!\n",
                shown(token, truncated).c_str(), record, file_name);
    fatal_exit();
}

void fail_bad_covariate(const char* file_name, long record, std::string_view token, bool truncated) {
    std::printf("\nInvalid covariate \"%s\" in record %ld of %s: not a number!\n",
                shown(token, truncated).c_str(), record, file_name);
    fatal_exit();
}

void fail_bad_outcome(const char* file_name, long record, std::string_view token, bool truncated) {
    std::printf("\nInvalid outcome value \"%s\" in record %ld of %s: neither a number nor a missing mark!\n",
                shown(token, truncated).c_str(), record, file_name);
    fatal_exit();
}

void fail_not_finite(const char* file_name, long record, std::string_view token) {
    std::printf("\nNumber \"%s\" in record %ld of %s is not finite!\n", shown(token).c_str(), record,
                file_name);
    fatal_exit();
}

void fail_truncated(const char* file_name, long record) {
    std::printf("\nFile %s ends inside record %ld!\n", file_name, record);
    fatal_exit();
}

void fail_no_units(const char* file_name) {
    std::printf("\nNo level-2 units in %s!\n", file_name);
    fatal_exit();
}
