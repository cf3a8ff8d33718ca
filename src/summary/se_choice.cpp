/*
 * Picks the covariance matrix behind the summary's standard errors and packs it with the texts
 * that describe it. choose_se honours an explicit request first, then takes a vcov_observed file
 * whose hash line matches the final-value files, and otherwise falls back on the S2I matrix handed
 * in. A matrix on disk passes through current before from_file reads its numbers, so a file from
 * another run ends in an error when it was asked for and in a header note when it was not.
 */
#include "summary/se_choice.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "data/estimates_checksum.h"

#include "summary/number_file.h"
#include "summary/summary_error.h"

namespace mlfs {

namespace {

namespace fs = std::filesystem;

// Every kind but observed maps to the robust file, opg included, so a caller has to rule out opg
// first, as choose_se does.
std::string file_of(const RunLayout& L, SeKind k) {
    return k == SeKind::observed ? L.file_vcov_observed : L.file_vcov_robust;
}

// The first line of a covariance file and the rest.
std::pair<std::string, std::string> split_first_line(const std::string& text) {
    // "ab\ncd" gives "ab" and "cd"; a text without a line end is all first line, with an empty
    // rest.
    const size_t end = text.find('\n');
    if (end == std::string::npos) return {text, ""};
    return {text.substr(0, end), text.substr(end + 1)};
}

// Present, and written for the estimates whose final-value files are here:
// its first line holds their hash (another run's file, a copy from another
// folder, or one from before the hash was written, holds another or none).
bool current(const RunLayout& L, const std::string& file, bool* stale) {
    std::error_code ec;
    // An absent file returns before *stale is written, so the caller's initial false survives and
    // tells a missing file from one of another run.
    if (!fs::exists(file, ec)) return false;
    std::optional<uint32_t> written = parse_estimates_line(split_first_line(read_text_file(file)).first);
    // A run of one kind of record has no .sgCC.
    std::vector<std::string> finals = {L.file_alp, L.file_sgRR, L.file_sgCC, L.file_v2};
    // Index 2 is file_sgCC, which ties this erase to the order of the list above.
    if (L.nYC == 0) finals.erase(finals.begin() + 2);
    // A match needs two hashes that are both present and equal; an empty optional on either side
    // counts as stale.
    std::optional<uint32_t> here = hash_of_files(finals);
    *stale = !written || !here || *written != *here;
    return !*stale;
}

std::string not_these_estimates(const RunLayout& L, const std::string& file) {
    return file + " does not belong to the estimates in " + L.file_alp + ", " + L.file_sgRR +
           ", " + L.file_sgCC + " and " + L.file_v2 + " (it comes from another run)";
}

// Expects a file that current has already accepted: the hash line is cut off here without being
// compared again.
SeSource from_file(const RunLayout& L, SeKind k) {
    SeSource s;
    s.kind = k;
    std::string file = file_of(L, k);
    s.name = k == SeKind::observed ? "vcov_observed" : "vcov_robust";
    if (k == SeKind::observed) {
        s.description = "observed information (" + file + ")";
        s.notes.push_back("the inverse of the negative Hessian of the log-likelihood at the final");
        s.notes.push_back("estimates");
    } else {
        s.description = "robust sandwich (" + file + ")";
        s.notes.push_back("H^-1 B H^-1 at the final estimates: H the Hessian of the log-likelihood,");
        s.notes.push_back("B the summed outer products of the units' scores");
    }
    const std::string text = read_text_file(file);
    // The matrix must hold npar squared numbers; with npar = 3 that is 9, described as "3 rows of
    // 3".
    s.cov = numbers_of_text(file, split_first_line(text).second, L.npar * L.npar,
                            std::to_string(L.npar) + " rows of " + std::to_string(L.npar), 2);
    return s;
}

}  // namespace

SeKind parse_se_kind(const std::string& word) {
    if (word == "opg") return SeKind::opg;
    if (word == "observed") return SeKind::observed;
    if (word == "robust") return SeKind::robust;
    throw SummaryError("--se takes opg, observed or robust, not '" + word + "'");
}

SeSource choose_se(const RunLayout& L, const std::vector<double>& S2I, int J,
                   std::optional<SeKind> asked) {
    bool stale = false;
    if (asked && *asked != SeKind::opg) {
        std::string file = file_of(L, *asked);
        if (!current(L, file, &stale))
            throw SummaryError(stale ? not_these_estimates(L, file) +
                                           "; rerun with MLFS_SE=observed"
                                     : "--se needs " + file +
                                           ", which is not here; run the estimator with "
                                           "MLFS_SE=observed to write it");
        return from_file(L, *asked);
    }
    // Without a request only the observed matrix is tried, so a robust file has to be asked for by
    // name. The call also sets stale for the note further down.
    if (!asked && current(L, L.file_vcov_observed, &stale))
        return from_file(L, SeKind::observed);

    SeSource s;
    s.kind = SeKind::opg;
    s.name = "S2I";
    s.description = "OPG (" + L.file_S2I + ")";
    s.notes.push_back("the inverse of the summed outer products of the units' scores at the");
    s.notes.push_back("start of the last pass");
    s.cov = S2I;
    // These notes are for a user who made no choice. Here stale is true only if an observed file
    // exists but was turned down above.
    if (!asked) {
        if (stale) {
            s.notes.push_back(L.file_vcov_observed +
                              " is not used: it does not belong to the estimates in");
            s.notes.push_back(L.file_alp + ", " + L.file_sgRR + ", " + L.file_sgCC + " and " +
                              L.file_v2 + " (it comes from another run).");
        }
        s.notes.push_back("A run with MLFS_SE=observed adds the observed-information and robust");
        s.notes.push_back("covariance matrices; --se chooses between opg, observed and robust.");
    }
    // Reached by the fallback and by an explicit opg alike; J = 999 gets the note and J = 1000
    // does not.
    if (J < 1000) {
        s.notes.push_back("With fewer than 1,000 level-2 units (here " + std::to_string(J) +
                          "), OPG intervals tend to be too");
        s.notes.push_back("wide; the observed information gives better ones.");
    }
    return s;
}

}  // namespace mlfs
