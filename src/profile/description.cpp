/*
 * Turns the "key = value" text of a profile description into a checked ProfileDescription, or
 * throws a description fault that names the file and, where there is one, the line. Reading
 * accepts only a regular file and hands its whole text to Parser. Parser checks each value by
 * itself as its line is read and stores it by key index. Once all lines are in, finish applies the
 * rules that join several keys: the counts come first, since they fix the orders of the designs
 * and how many data files there are, then the designs, then the file names.
 */
#include "profile/description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <vector>

#include "matrix/fault.h"
#include "profile/size_names.h"

namespace mlfs {

namespace {

// The order matters: the index constants below, value_[0] for the name and the required range all
// point into this list by position. A new key goes at the end unless those constants move with it.
const char* const kKeys[] = {"name",    "nW2",      "nZR",      "nDR",    "nZC",
                             "nDC",     "xbetaR_layout", "file_L2", "file_L1R", "file_L1C",
                             "xbetaR",  "xbetaC",   "xbetaY",   "nY2",    "nYR",
                             "nYC"};
constexpr int kRequired = 7;  // the keys before the file names (xbetaR_layout unless xbetaR)
// Has to equal the number of strings in kKeys, as it bounds the search in key_index and sizes the
// arrays of Parser.
constexpr int kKeyCount = 16;
// What the groups of a design key stand for, in its messages.
std::string coefficients(char kind, int nY) {
    std::string s = std::string("kind-") + kind +
                    " coefficients (the intercept, then one per z-covariate";
    if (nY > 1) s += ", for each outcome in turn";
    return s + ")";
}
// The three file keys must stay adjacent, because finish reaches them as kFirstFile + 0, 1 and 2.
constexpr int kLayout = 6, kFirstFile = 7, kDesignR = 10, kDesignC = 11, kDesignY = 12;

// Text of the description as a message shows it: at most kShown bytes, then
// "..." and the length; control bytes and bytes that are not UTF-8 written as
// \xNN, so that a message stays one short printable line whatever the file
// holds.
constexpr size_t kShown = 200;

// The length of the UTF-8 sequence of more than one byte at s[i], or 0.
size_t utf8_length(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length: C3 starts two bytes, E2 three, F0 four. 80 to C1 and
    // F5 to FF start no valid sequence and give 0.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

std::string shown(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c >= 0x80 ? utf8_length(s, i) : 1;
        // Stops before a character that would cross the limit, so none is cut in half: a two-byte
        // one at offset 199 is left out. The limit counts bytes of the input, and an escaped byte
        // takes four characters in the output.
        if (i + (n == 0 ? 1 : n) > kShown) break;
        if (n > 1) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        // A byte with n = 0 comes here too and is escaped alone, so the scan resumes at the very
        // next byte. A tab is kept as it is.
        if ((c < 0x20 && c != '\t') || c >= 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    if (i < s.size()) out += "... (" + std::to_string(s.size()) + " characters)";
    return out;
}

// The cast is needed because std::isspace is undefined for a negative char other than EOF.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// Compares ranges instead of calling std::isalpha, so the answer does not depend on the locale.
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

// With no '/' allowed and no leading '.' or '-', names such as "../x", ".." and "-x" are refused.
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
    // Keeps at least one digit, so "000" becomes "0" and "007" becomes "7".
    size_t b = 0;
    while (b + 1 < s.size() && s[b] == '0') ++b;
    // The limit on digits also keeps std::stoi from throwing on a value out of range.
    if (s.size() - b > 3) return -1;
    return std::stoi(s.substr(b));
}

// Collects the values of one description and then builds the result from them. line_ and value_
// are not reset, so an object serves for one parse.
class Parser {
public:
    explicit Parser(const std::string& file) : file_(file) {}

    [[noreturn]] void fail(int line, const std::string& what) const {
        if (line > 0) mlfs::fail(FaultKind::description, file_ + ":" + std::to_string(line) + ": " + what);
        mlfs::fail(FaultKind::description, file_ + ": " + what);
    }

    ProfileDescription parse(const std::string& text) {
        int n = 0;
        size_t start = 0;
        bool more = true;
        // The last line counts even without a newline at its end. An empty text passes as one
        // blank line and fails in finish for its missing keys.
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
            // The comment is cut before anything else is looked at, so a value cannot contain '#'.
            size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            line = strip(line);
            if (line.empty()) continue;
            // Splits at the first '='; any later one stays in the value and is left to
            // check_value.
            size_t eq = line.find('=');
            if (eq == std::string::npos) fail(n, "expected 'key = value', not '" + shown(line) + "'");
            std::string key = strip(line.substr(0, eq));
            std::string value = strip(line.substr(eq + 1));
            if (key.empty()) fail(n, "expected 'key = value', not '" + shown(line) + "'");
            int k = key_index(key);
            if (k < 0) {
                std::string keys;
                for (const char* name : kKeys) {
                    if (!keys.empty()) keys.append(", ");
                    keys.append(name);
                }
                fail(n, "unknown key '" + shown(key) + "' (the keys are " + keys + ")");
            }
            // A nonzero line number doubles as the mark that the key was given, which works
            // because n starts at 1.
            if (line_[k] != 0)
                fail(n, "key '" + key + "' is given twice (first on line " +
                            std::to_string(line_[k]) + ")");
            if (value.empty()) fail(n, "key '" + key + "' has no value");
            // Checked before it is stored, so finish can convert a stored count again without
            // testing it for failure.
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
        std::vector<std::string> groups(1);
        // Empty groups are kept: "1 |" yields two, and the second is reported below as having no
        // term. Even an empty text would give one group.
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
            std::vector<std::string> words;
            std::istringstream in(groups[g]);
            for (std::string t; in >> t;) words.push_back(t);
            // The single term 0: the coefficient's mean is 0, with no element
            // of alpha (a row of the design without columns).
            if (words.size() == 1 && words[0] == "0") {
                // An empty row of the design means a mean of 0. That is why a group without any
                // word is refused below instead of being read the same way.
                design.emplace_back();
                continue;
            }
            std::vector<int> terms;
            for (const std::string& t : words) {
                if (t == "0")
                    fail(line_[k], key + ": group " + std::to_string(g + 1) +
                                       " gives 0 (a mean of 0) with other terms: give 0 alone");
                int c = -1;
                if (t == "1") {
                    c = 0;
                } else if (t.size() >= 2 && t[0] == 'w' && t[1] != '0') {
                    // The number after w is the column itself, since column 0 is the constant: w3
                    // gives 3. Refusing a leading zero leaves each term a single spelling, so w03
                    // is not a term. With nW2 = 2, w3 falls back to -1.
                    c = whole_number(t.substr(1));
                    if (c < 1 || c > nW2) c = -1;
                }
                if (c < 0)
                    fail(line_[k], key + ": '" + shown(t) +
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
                // Terms stay in the order given: "w3 1" becomes {3, 0}.
                terms.push_back(c);
            }
            if (terms.empty())
                fail(line_[k], key + ": group " + std::to_string(g + 1) +
                                   " has no term (give 1 for a constant mean, or 0 for a mean of 0)");
            design.push_back(terms);
        }
        return design;
    }

    // Tests only what one value can show by itself. The order of the branches matters, because
    // "name" also starts with 'n' and "xbetaR_layout" also starts with "xbeta".
    void check_value(int line, const std::string& key, const std::string& value) const {
        if (key == "name") {
            if (!is_identifier(value))
                fail(line, "name '" + shown(value) +
                               "' is not a plain identifier (a letter or '_', then letters, "
                               "digits or '_')");
        } else if (key[0] == 'n') {
            const SizeName* r = find_size(key.c_str());
            if (r != nullptr && r->described()) {
                // whole_number answers -1 for text that is no count, and the range test turns that
                // away as long as lo is not negative.
                int v = whole_number(value);
                if (v < r->lo || v > r->hi)
                    fail(line, key + " must be a whole number from " + std::to_string(r->lo) +
                                   " to " + std::to_string(r->hi) + ", not '" + shown(value) + "'");
            }
        } else if (key == "xbetaR_layout") {
            if (value != "full" && value != "first_five_and_constant")
                fail(line, "xbetaR_layout must be full or first_five_and_constant, not '" +
                               shown(value) + "'");
        } else if (key.rfind("xbeta", 0) == 0) {
            // Checked against the counts once all keys are read.
        } else if (!is_plain_file_name(value)) {
            fail(line, key + " '" + shown(value) +
                           "' is not a plain file name (letters, digits, '.', '_' or '-', no "
                           "folder)");
        }
    }

    // Runs once, after the last line. Each step relies on the ones before it, so a wrong count is
    // reported before a design or file name that depends on it.
    ProfileDescription finish() {
        // The layout key may be absent when xbetaR is given, as the two are alternative ways to
        // state the same design.
        for (int k = 0; k < kRequired; ++k)
            if (line_[k] == 0 && !(k == kLayout && line_[kDesignR] != 0))
                fail(0, "missing key '" + std::string(kKeys[k]) + "'");
        if (line_[kLayout] != 0 && line_[kDesignR] != 0)
            fail(std::max(line_[kLayout], line_[kDesignR]),
                 "give either xbetaR_layout or xbetaR, not both");
        ProfileDescription d;
        d.name = value_[0];
        ModelSizes counts;
        for (const SizeName& r : kSizeNames) {
            if (!r.described()) continue;
            // Each described entry of kSizeNames needs its name in kKeys too, as the index is used
            // without a test for -1.
            const int k = key_index(r.name);
            // A count that was not given keeps the value ModelSizes starts with; among the count
            // keys that can only be nY2, nYR and nYC, which lie outside the required range.
            if (line_[k] != 0) counts.*r.size = whole_number(value_[k]);
        }
        static_cast<ModelCounts&>(d) = counts;
        // nZC and nDC are required keys, so they must be present and 0. The kind-C design and file
        // are optional, so they must be absent.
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
        const ModelSizes z = model_sizes(d, 0, 0, 0);  // the orders the designs must fit
        const int p2 = z.p2, qR = z.qR, qC = z.qC;
        if (line_[kDesignR] != 0) {
            d.xbetaR = parse_design(kDesignR, qR, d.nW2, coefficients('R', d.nYR));
        } else if (value_[kLayout] == "first_five_and_constant") {
            // The fixed design below has two groups and reaches column 4. It therefore needs
            // exactly two coefficients, the intercept and one z-covariate of a single outcome, and
            // covariates up to w4.
            if (d.nZR != 1 || d.nW2 < 4 || d.nYR != 1)
                fail(line_[kLayout],
                     "xbetaR_layout first_five_and_constant needs nZR = 1, nW2 >= 4 and "
                     "nYR = 1 (here nZR = " + std::to_string(d.nZR) + ", nW2 = " +
                         std::to_string(d.nW2) + ", nYR = " + std::to_string(d.nYR) + ")");
            d.xbetaR = {{0, 1, 2, 3, 4}, {0}};
        } else {
            d.xbetaR = full_design(qR, p2);
        }
        d.xbetaC = line_[kDesignC] != 0
                       ? parse_design(kDesignC, qC, d.nW2, coefficients('C', d.nYC))
                       : full_design(qC, p2);
        // Without this test parse_design would report one group or more for 0 outcomes, which
        // hides the real cause.
        if (line_[kDesignY] != 0 && d.nY2 == 0)
            fail(line_[kDesignY], "xbetaY cannot be given when nY2 = 0 (there is no level-2 "
                                  "outcome)");
        d.xbetaY = line_[kDesignY] != 0
                       ? parse_design(kDesignY, d.nY2, d.nW2,
                                      d.nY2 == 1 ? "level-2 outcome" : "level-2 outcomes")
                       : full_design(d.nY2, p2);

        // The data files against each other and against every other file of a run.
        const std::string& name = d.name;
        // A data file under any name that a run writes, or removes at
        // start-up, would be lost to the run itself.
        std::vector<std::pair<std::string, std::string>> fixed = {
            {name + ".out", "the report file"},
            {name + ".alp", "the alpha file"},          {name + ".sgRR", "the sgRR file"},
            {name + ".sgCC", "the sgCC file"},          {name + ".v2", "the v2 file"},
            {name + ".S2I", "the S2I file"},            {name + ".itr", "the pass-count file"},
            {"l2res.out", "a unit result file"},        {"l1Rres.out", "a unit result file"},
            {"l1Cres.out", "a unit result file"},
            {name + ".vcov_observed", "a covariance file"}, {name + ".vcov_robust", "a covariance file"},
            {name + ".imp_L2", "an imputation file"},   {name + ".imp_L1R", "an imputation file"},
            {name + ".imp_L1C", "an imputation file"},  {name + ".imp_theta", "an imputation file"},
        };
        // n is taken once before the loop, because the loop itself lengthens the list and would
        // otherwise never reach its end.
        for (size_t i = 0, n = fixed.size(); i < n; ++i)
            fixed.emplace_back(fixed[i].first + ".tmp", "the temporary file of " + fixed[i].second);
        // Added after the loop, so no ".tmp" name is reserved for it.
        fixed.insert(fixed.begin(), {name + ".init", "the initial-value file"});
        const char* suffix[3] = {"L2.dat", "L1R.dat", "L1C.dat"};
        std::string files[3];
        for (int i = 0; i < (d.nYC == 0 ? 2 : 3); ++i) {
            const int k = kFirstFile + i;
            // The default joins name and suffix directly: the name demo gives demoL2.dat.
            files[i] = line_[k] != 0 ? value_[k] : name + suffix[i];
            // A default can clash with a name given for another key: with name = demo and file_L2
            // = demoL1R.dat, a missing file_L1R takes the same name. The fault then points to the
            // line of file_L2. Two defaults cannot clash, since their suffixes differ.
            for (int o = 0; o < i; ++o)
                if (files[i] == files[o])
                    fail(line_[k] != 0 ? line_[k] : line_[kFirstFile + o],
                         std::string(kKeys[k]) + " '" + shown(files[i]) + "' is also the file of " +
                             kKeys[kFirstFile + o]);
            // Defaults end in ".dat" and no reserved name does, so a match here comes from a key
            // that was given and line_[k] is a real line.
            for (const auto& [f, role] : fixed)
                if (files[i] == f)
                    fail(line_[k], std::string(kKeys[k]) + " '" + shown(files[i]) +
                                       "' is also the name of " + role);
        }
        d.file_L2 = files[0];
        d.file_L1R = files[1];
        d.file_L1C = files[2];  // empty when nYC = 0
        return d;
    }

    std::string file_;
    // Line on which each key was given, 0 when it was not; indexed like kKeys, as is value_.
    int line_[kKeyCount] = {};
    std::string value_[kKeyCount];
};

}  // namespace

// Gives each of q rows all columns from 0 to p2 - 1: q = 2 and p2 = 3 give {{0, 1, 2}, {0, 1, 2}}.
// q = 0 gives an empty design.
Level2Design full_design(int q, int p2) {
    Level2Design design(static_cast<size_t>(q));
    for (auto& terms : design)
        for (int c = 0; c < p2; ++c) terms.push_back(c);
    return design;
}

// Opens nothing: file serves only as the name at the head of the messages.
ProfileDescription parse_profile_description(const std::string& file, const std::string& text) {
    return Parser(file).parse(text);
}

namespace {

// What a name that is not a regular file is, for the message; null for a
// regular file.
const char* special_kind(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

[[noreturn]] void cannot_read(const std::string& file, const char* kind = nullptr) {
    std::string what = file + ": cannot read the profile description";
    if (kind != nullptr)
        what += std::string(": it is ") + kind + ", not a regular file";
    fail(FaultKind::description, what);
}

}  // namespace

ProfileDescription read_profile_description(const std::string& file) {
    // A FIFO would block the read and a device may never end: only a regular
    // file is opened, and checked again once open (non-blocking) in case the
    // name changed meanwhile.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(file.c_str(), &info) != 0) cannot_read(file);
    if (const char* kind = special_kind(info.st_mode)) cannot_read(file, kind);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) cannot_read(file);
    // Closes the descriptor on every way out, including the exceptions thrown by cannot_read,
    // append and the parser. It is set up only after fd is known to be valid.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0) cannot_read(file);
    if (const char* kind = special_kind(info.st_mode)) cannot_read(file, kind);
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal can interrupt the read before any byte arrives; that is no failure, so the
            // read is repeated.
            if (errno == EINTR) continue;
            cannot_read(file);
        }
        // A read may return less than a full buffer, so only n bytes are added and the loop goes
        // on until a read returns 0.
        text.append(buf, static_cast<size_t>(n));
    }
    return parse_profile_description(file, text);
}

}  // namespace mlfs
