#include "profile/description.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

struct Range {
    const char* key;
    int lo, hi;
    int ProfileDescription::*field;
};

// The counts and their limits (as in cmake/profiles.cmake).
const Range kCounts[] = {
    {"nW2", 0, 20, &ProfileDescription::nW2}, {"nZR", 0, 8, &ProfileDescription::nZR},
    {"nDR", 1, 50, &ProfileDescription::nDR}, {"nZC", 0, 8, &ProfileDescription::nZC},
    {"nDC", 1, 50, &ProfileDescription::nDC},
};

const char* const kKeys[] = {"name", "nW2", "nZR", "nDR", "nZC", "nDC", "xbetaR_layout",
                             "file_L2", "file_L1R", "file_L1C"};
constexpr int kRequired = 7;  // the keys before the file names
constexpr int kKeyCount = 10;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string strip(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool is_identifier(const std::string& s) {
    if (s.empty() || !(is_alpha(s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!(is_alpha(c) || is_digit(c) || c == '_')) return false;
    return true;
}

bool is_plain_file_name(const std::string& s) {
    if (s.empty() || !(is_alpha(s[0]) || is_digit(s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!(is_alpha(c) || is_digit(c) || c == '_' || c == '.' || c == '-')) return false;
    return true;
}

// The value of a count, or -1 when it is not a whole number of at most three
// digits (after leading zeros).
int whole_number(const std::string& s) {
    if (s.empty()) return -1;
    for (char c : s)
        if (!is_digit(c)) return -1;
    size_t b = 0;
    while (b + 1 < s.size() && s[b] == '0') ++b;
    if (s.size() - b > 3) return -1;
    return std::stoi(s.substr(b));
}

class Parser {
public:
    explicit Parser(const std::string& file) : file_(file) {}

    [[noreturn]] void fail(int line, const std::string& what) const {
        if (line > 0) throw ProfileDescriptionError(file_ + ":" + std::to_string(line) + ": " + what);
        throw ProfileDescriptionError(file_ + ": " + what);
    }

    ProfileDescription parse(const std::string& text) {
        int n = 0;
        size_t start = 0;
        bool more = true;
        while (more) {
            size_t nl = text.find('\n', start);
            std::string line;
            if (nl == std::string::npos) {
                line = text.substr(start);
                more = false;
            } else {
                line = text.substr(start, nl - start);
                start = nl + 1;
            }
            ++n;
            size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            line = strip(line);
            if (line.empty()) continue;
            size_t eq = line.find('=');
            if (eq == std::string::npos) fail(n, "expected 'key = value', not '" + line + "'");
            std::string key = strip(line.substr(0, eq));
            std::string value = strip(line.substr(eq + 1));
            if (key.empty()) fail(n, "expected 'key = value', not '" + line + "'");
            int k = key_index(key);
            if (k < 0) {
                std::string keys;
                for (const char* name : kKeys) keys += (keys.empty() ? "" : ", ") + std::string(name);
                fail(n, "unknown key '" + key + "' (the keys are " + keys + ")");
            }
            if (line_[k] != 0)
                fail(n, "key '" + key + "' is given twice (first on line " +
                            std::to_string(line_[k]) + ")");
            if (value.empty()) fail(n, "key '" + key + "' has no value");
            check_value(n, key, value);
            line_[k] = n;
            value_[k] = value;
        }
        return finish();
    }

private:
    static int key_index(const std::string& key) {
        for (int k = 0; k < kKeyCount; ++k)
            if (key == kKeys[k]) return k;
        return -1;
    }

    void check_value(int line, const std::string& key, const std::string& value) const {
        if (key == "name") {
            if (!is_identifier(value))
                fail(line, "name '" + value +
                               "' is not a plain identifier (a letter or '_', then letters, "
                               "digits or '_')");
        } else if (key[0] == 'n') {
            for (const Range& r : kCounts)
                if (key == r.key) {
                    int v = whole_number(value);
                    if (v < r.lo || v > r.hi)
                        fail(line, key + " must be a whole number from " + std::to_string(r.lo) +
                                       " to " + std::to_string(r.hi) + ", not '" + value + "'");
                }
        } else if (key == "xbetaR_layout") {
            if (value != "full" && value != "first_five_and_constant")
                fail(line, "xbetaR_layout must be full or first_five_and_constant, not '" +
                               value + "'");
        } else if (!is_plain_file_name(value)) {
            fail(line, key + " '" + value +
                           "' is not a plain file name (letters, digits, '.', '_' or '-', no "
                           "folder)");
        }
    }

    ProfileDescription finish() {
        for (int k = 0; k < kRequired; ++k)
            if (line_[k] == 0) fail(0, "missing key '" + std::string(kKeys[k]) + "'");
        ProfileDescription d;
        d.name = value_[0];
        for (const Range& r : kCounts) d.*r.field = whole_number(value_[key_index(r.key)]);
        if (value_[6] == "first_five_and_constant") {
            if (d.nZR != 1 || d.nW2 < 4)
                fail(line_[6], "xbetaR_layout first_five_and_constant needs nZR = 1 and nW2 >= 4 "
                               "(here nZR = " + std::to_string(d.nZR) + ", nW2 = " +
                                   std::to_string(d.nW2) + ")");
            d.xbetaR_layout = XbetaRLayout::first_five_and_constant;
        }

        // The data files against each other and against every other file of a run.
        const std::string& name = d.name;
        const std::vector<std::pair<std::string, std::string>> fixed = {
            {name + ".init", "the initial-value file"}, {name + ".out", "the report file"},
            {name + ".alp", "the alpha file"},          {name + ".sgRR", "the sgRR file"},
            {name + ".sgCC", "the sgCC file"},          {name + ".v2", "the v2 file"},
            {name + ".S2I", "the S2I file"},            {name + ".itr", "the pass-count file"},
            {"l2res.out", "a unit result file"},        {"l1Rres.out", "a unit result file"},
            {"l1Cres.out", "a unit result file"},
        };
        const char* suffix[3] = {"L2.dat", "L1R.dat", "L1C.dat"};
        std::string files[3];
        for (int i = 0; i < 3; ++i) {
            const int k = 7 + i;
            files[i] = line_[k] != 0 ? value_[k] : name + suffix[i];
            for (int o = 0; o < i; ++o)
                if (files[i] == files[o])
                    fail(line_[k] != 0 ? line_[k] : line_[7 + o],
                         std::string(kKeys[k]) + " '" + files[i] + "' is also the file of " +
                             kKeys[7 + o]);
            for (const auto& [f, role] : fixed)
                if (files[i] == f)
                    fail(line_[k], std::string(kKeys[k]) + " '" + files[i] +
                                       "' is also the name of " + role);
        }
        d.file_L2 = files[0];
        d.file_L1R = files[1];
        d.file_L1C = files[2];
        return d;
    }

    std::string file_;
    int line_[kKeyCount] = {};
    std::string value_[kKeyCount];
};

}  // namespace

ProfileDescription parse_profile_description(const std::string& file, const std::string& text) {
    return Parser(file).parse(text);
}

ProfileDescription read_profile_description(const std::string& file) {
    std::error_code ec;
    std::ifstream in(file, std::ios::binary);
    if (!in || std::filesystem::is_directory(file, ec)) throw ProfileDescriptionError(file + ": cannot read the profile description");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ProfileDescriptionError(file + ": cannot read the profile description");
    return parse_profile_description(file, text.str());
}
