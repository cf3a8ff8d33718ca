/*
 * Turns the text of a profile description into a ProfileDescription, throwing
 * ProfileDescriptionError at the first fault found. Lines are split into key and value and checked
 * one at a time, with each value and its line number kept under the key's index. Once the text is
 * read, finish() applies the rules that involve several keys, fills in defaults and builds the
 * designs. Designs have to wait until then because their group counts and highest terms depend on
 * counts that may come later in the text.
 */
#include "profile/description.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace mlfs {

namespace {

// One count key with its inclusive limits and the member that receives it, so that checking and
// storing both run from the same table.
struct Range {
    const char* key;
    int lo, hi;
    int ProfileDescription::*field;
};

// The counts and their limits (as in cmake/profiles.cmake).
const Range kCounts[] = {
    {"nW2", 0, kMaxW2, &ProfileDescription::nW2}, {"nZR", 0, kMaxZ, &ProfileDescription::nZR},
    {"nDR", 0, kMaxD, &ProfileDescription::nDR},  {"nZC", 0, kMaxZ, &ProfileDescription::nZC},
    {"nDC", 0, kMaxD, &ProfileDescription::nDC},  {"nY2", 0, kMaxY, &ProfileDescription::nY2},
    {"nYR", 1, kMaxY, &ProfileDescription::nYR},  {"nYC", 0, kMaxY, &ProfileDescription::nYC},
};

// A key's position here is its index in line_ and value_. The constants kRequired, kLayout,
// kFirstFile and kDesignR to kDesignY are positions in this list too, so moving or inserting a key
// means changing them with it.
const char* const kKeys[] = {"name",    "nW2",      "nZR",      "nDR",    "nZC",
                             "nDC",     "xbetaR_layout", "file_L2", "file_L1R", "file_L1C",
                             "xbetaR",  "xbetaC",   "xbetaY",   "nY2",    "nYR",
                             "nYC"};
constexpr int kRequired = 7;  // the keys before the file names (xbetaR_layout unless xbetaR)
constexpr int kKeyCount = 16;
// What the groups of a design key stand for, in its messages.
std::string coefficients(char kind, int nY) {
    std::string s = std::string("kind-") + kind +
                    " coefficients (the intercept, then one per z-covariate";
    if (nY > 1) s += ", for each outcome in turn";
    return s + ")";
}
constexpr int kLayout = 6, kFirstFile = 7, kDesignR = 10, kDesignC = 11, kDesignY = 12;

// The cast is needed because std::isspace is undefined for a negative char, which bytes above 127
// can be.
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

// The first character may not be '.' or '-', which rules out "..", and no slash or backslash is
// accepted at any position.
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
    // The last digit is kept even when it is zero, so "000" becomes "0" and "0012" becomes "12".
    size_t b = 0;
    while (b + 1 < s.size() && s[b] == '0') ++b;
    // Three digits at most also keeps std::stoi from overflowing.
    if (s.size() - b > 3) return -1;
    return std::stoi(s.substr(b));
}

// Holds the state of one parse. line_ and value_ are not cleared between calls, so a second text
// needs a new Parser.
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
        // The last line is handled with or without a final newline; text ending in a newline just
        // yields one more empty line, which is skipped.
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
            // The comment goes first, so a '#' cannot be part of a value. strip() then also
            // removes the '\r' of a CRLF line ending.
            size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            line = strip(line);
            if (line.empty()) continue;
            // Only the first '=' separates; a later one stays in the value and is left to the
            // value's own check.
            size_t eq = line.find('=');
            if (eq == std::string::npos) fail(n, "expected 'key = value', not '" + line + "'");
            std::string key = strip(line.substr(0, eq));
            std::string value = strip(line.substr(eq + 1));
            if (key.empty()) fail(n, "expected 'key = value', not '" + line + "'");
            int k = key_index(key);
            if (k < 0) {
                std::string keys;
                for (const char* name : kKeys) {
                    if (!keys.empty()) keys.append(", ");
                    keys.append(name);
                }
                fail(n, "unknown key '" + key + "' (the keys are " + keys + ")");
            }
            // Line numbers start at 1, so a nonzero entry means that the key has been given.
            if (line_[k] != 0)
                fail(n, "key '" + key + "' is given twice (first on line " +
                            std::to_string(line_[k]) + ")");
            if (value.empty()) fail(n, "key '" + key + "' has no value");
            // Stored only after passing, so finish() can convert counts without testing their form
            // again.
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

    // The groups of terms of a design key, for q coefficients: "1 w1 w3 | 1".
    // `what` names the q coefficients (or outcomes) in the messages.
    Level2Design parse_design(int k, int q, int nW2, const std::string& what) const {
        const std::string& key = kKeys[k];
        // Starting with one group makes n bars give n + 1 groups. "1 w1 |" therefore has two, and
        // the empty second one is reported below as having no term.
        std::vector<std::string> groups(1);
        for (char c : value_[k]) {
            if (c == '|') groups.emplace_back();
            else groups.back() += c;
        }
        if (static_cast<int>(groups.size()) != q)
            fail(line_[k], key + " gives " + std::to_string(groups.size()) +
                               (groups.size() == 1 ? " group" : " groups") + " of terms for the " +
                               std::to_string(q) + " " + what + ": give one group per " +
                               (k == kDesignY ? "outcome" : "coefficient") +
                               ", separated by '|'");
        Level2Design design;
        for (size_t g = 0; g < groups.size(); ++g) {
            std::vector<int> terms;
            std::istringstream in(groups[g]);
            for (std::string t; in >> t;) {
                int c = -1;
                if (t == "1") {
                    c = 0;
                } else if (t.size() >= 2 && t[0] == 'w' && t[1] != '0') {
                    // The term number is the column number: "w3" gives 3, and the constant is
                    // column 0. Since "w0" and "w01" do not get here, a column has one spelling; a
                    // malformed number comes back as -1 and fails the range test.
                    c = whole_number(t.substr(1));
                    if (c < 1 || c > nW2) c = -1;
                }
                if (c < 0)
                    fail(line_[k], key + ": '" + t +
                                       "' is not a term (1 for the constant, " +
                                       (nW2 == 0 ? std::string("there are no level-2 covariates")
                                        : nW2 == 1 ? std::string("w1 for the level-2 covariate")
                                                   : "w1 to w" + std::to_string(nW2) +
                                                         " for a level-2 covariate") +
                                       ")");
                for (int seen : terms)
                    if (seen == c)
                        fail(line_[k], key + ": the term '" + t + "' is given twice in group " +
                                           std::to_string(g + 1));
                // Terms keep the order in which they were written: "w3 1" gives {3, 0}.
                terms.push_back(c);
            }
            if (terms.empty())
                fail(line_[k], key + ": group " + std::to_string(g + 1) +
                                   " has no term (give 1 for a constant mean)");
            design.push_back(terms);
        }
        return design;
    }

    void check_value(int line, const std::string& key, const std::string& value) const {
        // This test comes first because "name" also starts with 'n', the letter that marks a count
        // in the next branch.
        if (key == "name") {
            if (!is_identifier(value))
                fail(line, "name '" + value +
                               "' is not a plain identifier (a letter or '_', then letters, "
                               "digits or '_')");
        } else if (key[0] == 'n') {
            for (const Range& r : kCounts)
                if (key == r.key) {
                    // Malformed text gives -1, which lies below every lower limit in kCounts, so
                    // the one range test catches it too.
                    int v = whole_number(value);
                    if (v < r.lo || v > r.hi)
                        fail(line, key + " must be a whole number from " + std::to_string(r.lo) +
                                       " to " + std::to_string(r.hi) + ", not '" + value + "'");
                }
        } else if (key == "xbetaR_layout") {
            if (value != "full" && value != "first_five_and_constant")
                fail(line, "xbetaR_layout must be full or first_five_and_constant, not '" +
                               value + "'");
        } else if (key.rfind("xbeta", 0) == 0) {
            // Checked against the counts once all keys are read.
        } else if (!is_plain_file_name(value)) {
            fail(line, key + " '" + value +
                           "' is not a plain file name (letters, digits, '.', '_' or '-', no "
                           "folder)");
        }
    }

    // Runs after the last line. The counts are stored first, then the dimensions and designs are
    // derived from them, and the file names are settled last.
    ProfileDescription finish() {
        for (int k = 0; k < kRequired; ++k)
            if (line_[k] == 0 && !(k == kLayout && line_[kDesignR] != 0))
                fail(0, "missing key '" + std::string(kKeys[k]) + "'");
        if (line_[kLayout] != 0 && line_[kDesignR] != 0)
            fail(std::max(line_[kLayout], line_[kDesignR]),
                 "give either xbetaR_layout or xbetaR, not both");
        ProfileDescription d;
        d.name = value_[0];
        for (const Range& r : kCounts) {
            const int k = key_index(r.key);
            // An optional count that was not given keeps the value it already has in d.
            if (line_[k] != 0) d.*r.field = whole_number(value_[k]);
        }
        if (d.nYC == 0) {
            // No kind-C records: nothing of kind C may be given.
            for (int k : {key_index("nZC"), key_index("nDC")})
                if (whole_number(value_[k]) != 0)
                    fail(line_[k], std::string(kKeys[k]) + " must be 0 when nYC = 0 (there are "
                                                           "no kind-C records)");
            for (int k : {kDesignC, kFirstFile + 2})
                if (line_[k] != 0)
                    fail(line_[k], std::string(kKeys[k]) +
                                       " cannot be given when nYC = 0 (there are no kind-C "
                                       "records)");
        }
        // p2 counts the constant and the covariates; qR and qC count an intercept and the
        // z-covariates for each outcome. With nYR = 2, nZR = 3 and nW2 = 4, qR is 2 * (3 + 1) = 8
        // and p2 is 5.
        const int p2 = d.nW2 + 1, qR = d.nYR * (d.nZR + 1), qC = d.nYC * (d.nZC + 1);
        if (line_[kDesignR] != 0) {
            d.xbetaR = parse_design(kDesignR, qR, d.nW2, coefficients('R', d.nYR));
        } else if (value_[kLayout] == "first_five_and_constant") {
            if (d.nZR != 1 || d.nW2 < 4 || d.nYR != 1)
                fail(line_[kLayout],
                     "xbetaR_layout first_five_and_constant needs nZR = 1, nW2 >= 4 and "
                     "nYR = 1 (here nZR = " + std::to_string(d.nZR) + ", nW2 = " +
                         std::to_string(d.nW2) + ", nYR = " + std::to_string(d.nYR) + ")");
            // Two groups match qR = 1 * (1 + 1) = 2, and column 4 exists only when nW2 is at least
            // 4, hence the conditions above.
            d.xbetaR = {{0, 1, 2, 3, 4}, {0}};
        } else {
            d.xbetaR = full_design(qR, p2);
        }
        // When nYC = 0, qC is 0 and xbetaC was refused above, so this gives a design with no
        // groups.
        d.xbetaC = line_[kDesignC] != 0
                       ? parse_design(kDesignC, qC, d.nW2, coefficients('C', d.nYC))
                       : full_design(qC, p2);
        // Tested before parse_design, which always finds at least one group and would otherwise
        // complain about a group count for zero outcomes.
        if (line_[kDesignY] != 0 && d.nY2 == 0)
            fail(line_[kDesignY], "xbetaY cannot be given when nY2 = 0 (there is no level-2 "
                                  "outcome)");
        d.xbetaY = line_[kDesignY] != 0
                       ? parse_design(kDesignY, d.nY2, d.nW2,
                                      d.nY2 == 1 ? "level-2 outcome" : "level-2 outcomes")
                       : full_design(d.nY2, p2);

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
        // Without kind-C records the third name is neither defaulted nor compared, and files[2]
        // stays empty.
        for (int i = 0; i < (d.nYC == 0 ? 2 : 3); ++i) {
            const int k = kFirstFile + i;
            files[i] = line_[k] != 0 ? value_[k] : name + suffix[i];
            // Comparing with the earlier files covers each pair once. Two default names differ in
            // their suffix, so a clash involves at least one given key; its line is reported, the
            // later file's key being preferred.
            for (int o = 0; o < i; ++o)
                if (files[i] == files[o])
                    fail(line_[k] != 0 ? line_[k] : line_[kFirstFile + o],
                         std::string(kKeys[k]) + " '" + files[i] + "' is also the file of " +
                             kKeys[kFirstFile + o]);
            // A default name ends in L2.dat, L1R.dat or L1C.dat and so matches none of these; a
            // match means the key was given and line_[k] is a real line.
            for (const auto& [f, role] : fixed)
                if (files[i] == f)
                    fail(line_[k], std::string(kKeys[k]) + " '" + files[i] +
                                       "' is also the name of " + role);
        }
        d.file_L2 = files[0];
        d.file_L1R = files[1];
        d.file_L1C = files[2];  // empty when nYC = 0
        return d;
    }

    std::string file_;
    // The line on which each key was given, or 0 while it is absent; the checks for duplicate,
    // missing and conflicting keys rest on this.
    int line_[kKeyCount] = {};
    std::string value_[kKeyCount];
};

}  // namespace

// Gives each of the q coefficients all p2 columns: q = 2 and p2 = 3 give {{0, 1, 2}, {0, 1, 2}},
// and q = 0 gives an empty design.
Level2Design full_design(int q, int p2) {
    Level2Design design(static_cast<size_t>(q));
    for (auto& terms : design)
        for (int c = 0; c < p2; ++c) terms.push_back(c);
    return design;
}

// Reads nothing from disk; `file` serves only as the prefix of the error messages.
ProfileDescription parse_profile_description(const std::string& file, const std::string& text) {
    return Parser(file).parse(text);
}

ProfileDescription read_profile_description(const std::string& file) {
    std::error_code ec;
    std::ifstream in(file, std::ios::binary);
    // Opening a directory as a stream succeeds on some platforms, so it is tested separately.
    // Passing ec keeps that test from throwing an exception of its own type.
    if (!in || std::filesystem::is_directory(file, ec)) throw ProfileDescriptionError(file + ": cannot read the profile description");
    std::ostringstream text;
    // An empty file sets the fail bit on `text`, not on `in`, so it passes the test below and is
    // reported by the parser as missing its first key.
    text << in.rdbuf();
    if (in.bad()) throw ProfileDescriptionError(file + ": cannot read the profile description");
    return parse_profile_description(file, text.str());
}

}  // namespace mlfs
