/*
 * Turns the tokens of a TokenReader into IDs, covariates and outcomes, and faults with the file
 * name and record ordinal when one does not fit. A record is started by its ID, which advances the
 * ordinal that the later reads of that record put in their messages. Covariates and outcomes share
 * one conversion with the plain number reader, so the same spellings count as numbers everywhere.
 */
#include "data/value_reader.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "data/input_errors.h"

namespace mlfs {

namespace {

enum class Parsed { ok, not_a_number, not_finite };

// Converts a whole token as formatted input's %lf would; the token must be
// nothing but the number.
Parsed parse_double(std::string_view token, double& x) {
    // Fast path: a plain decimal number that from_chars takes whole. Both
    // conversions round correctly, so they give the same double; anything
    // else (a sign '+', hexadecimal, out of range, not a number) goes the
    // strtod way, as formatted input's %lf would.
    auto [end_fast, ec] = std::from_chars(token.data(), token.data() + token.size(), x);
    if (ec == std::errc() && end_fast == token.data() + token.size())
        return std::isfinite(x) ? Parsed::ok : Parsed::not_finite;
    // strtod needs a terminating NUL, which a view does not promise, so the token is copied. The
    // buffer is per thread because two files may be read at the same time.
    static thread_local std::string text;
    text.assign(token.data(), token.size());
    if (text.size() != std::strlen(text.c_str())) return Parsed::not_a_number;  // NUL byte
    char* end = nullptr;
    errno = 0;
    x = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || end != text.c_str() + text.size()) return Parsed::not_a_number;
    // Only the result decides, not errno: 1e400 becomes infinity and is refused, while 1e-400
    // underflows to a finite value and is kept.
    if (!std::isfinite(x)) return Parsed::not_finite;
    return Parsed::ok;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool read_number(std::string_view token, double& x) {
    // Converted into a local so that x keeps its old value on failure; read_number_file relies on
    // this to keep its NaN.
    double v = 0;
    if (parse_double(token, v) != Parsed::ok) return false;
    x = v;
    return true;
}

std::vector<double> read_number_file(const char* path) {
    TokenReader in(path);
    std::vector<double> out;
    std::string_view token;
    while (in.next(token)) {
        double x = std::numeric_limits<double>::quiet_NaN();
        // A truncated token is only a prefix, which could look like a valid number, so it stays
        // NaN.
        if (!in.truncated()) read_number(token, x);
        out.push_back(x);
    }
    return out;
}

bool read_record_id(TokenReader& in, int& id) {
    std::string_view token;
    if (!in.next(token)) return false;
    ++in.record;
    if (in.truncated()) fail_bad_id(in.file_name(), in.record, token, true);
    size_t i = 0;
    bool negative = false;
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        i = 1;
    }
    if (i == token.size()) fail_bad_id(in.file_name(), in.record, token);
    long long v = 0;
    for (; i < token.size(); ++i) {
        if (!is_digit(token[i])) fail_bad_id(in.file_name(), in.record, token);
        v = v * 10 + (token[i] - '0');
        // Checked at each digit so that v cannot overflow however long the token is. One above
        // INT_MAX passes here because -2147483648 is a valid ID; without the minus sign it fails
        // below.
        if (v > static_cast<long long>(INT_MAX) + 1) fail_bad_id(in.file_name(), in.record, token);
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) fail_bad_id(in.file_name(), in.record, token);
    id = static_cast<int>(v);
    return true;
}

void read_covariate(TokenReader& in, double& x) {
    std::string_view token;
    if (!in.next(token)) fail_truncated(in.file_name(), in.record);
    if (in.truncated()) fail_bad_covariate(in.file_name(), in.record, token, true);
    switch (parse_double(token, x)) {
        case Parsed::ok: return;
        case Parsed::not_a_number: fail_bad_covariate(in.file_name(), in.record, token);
        case Parsed::not_finite: fail_not_finite(in.file_name(), in.record, token);
    }
}

char read_value(TokenReader& in, double& x) {
    std::string_view token;
    if (!in.next(token)) fail_truncated(in.file_name(), in.record);
    char c1 = token[0];
    bool sign_or_point = c1 == '+' || c1 == '-' || c1 == '.';
    if ((sign_or_point && token.size() > 1) || is_digit(c1)) {
        // Tested only for number-like tokens: an overlong token that starts with a letter is still
        // a missing mark.
        if (in.truncated()) fail_bad_outcome(in.file_name(), in.record, token, true);
        switch (parse_double(token, x)) {
            case Parsed::ok: return '0';
            case Parsed::not_a_number: fail_bad_outcome(in.file_name(), in.record, token);
            case Parsed::not_finite: fail_not_finite(in.file_name(), in.record, token);
        }
    }
    x = MISSING_VALUE;
    return '1';
}

}  // namespace mlfs
