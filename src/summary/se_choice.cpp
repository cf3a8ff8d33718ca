#include "summary/se_choice.h"

#include <filesystem>
#include <system_error>

#include "summary/number_file.h"
#include "summary/summary_error.h"

namespace {

namespace fs = std::filesystem;

std::string file_of(const RunLayout& L, SeKind k) {
    return k == SeKind::observed ? L.file_vcov_observed : L.file_vcov_robust;
}

// Present, and written by the run whose report is here (not before it).
bool current(const RunLayout& L, const std::string& file, bool* stale) {
    std::error_code e1, e2;
    if (!fs::exists(file, e1)) return false;
    auto t_file = fs::last_write_time(file, e1);
    auto t_out = fs::last_write_time(L.file_out, e2);
    *stale = !e1 && !e2 && t_file < t_out;
    return !*stale;
}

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
    s.cov = read_numbers(file, L.npar * L.npar,
                         std::to_string(L.npar) + " rows of " + std::to_string(L.npar));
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
            throw SummaryError(stale ? file + " is older than " + L.file_out +
                                           ": it comes from an earlier run; rerun with "
                                           "MLFS_SE=observed"
                                     : "--se needs " + file +
                                           ", which is not here; run the estimator with "
                                           "MLFS_SE=observed to write it");
        return from_file(L, *asked);
    }
    if (!asked && current(L, L.file_vcov_observed, &stale)) return from_file(L, SeKind::observed);

    SeSource s;
    s.kind = SeKind::opg;
    s.name = "S2I";
    s.description = "OPG (" + L.file_S2I + ")";
    s.notes.push_back("the inverse of the summed outer products of the units' scores at the");
    s.notes.push_back("start of the last pass");
    s.cov = S2I;
    if (!asked) {
        if (stale)
            s.notes.push_back(L.file_vcov_observed + " is older than " + L.file_out +
                              " (from an earlier run) and is not used.");
        s.notes.push_back("A run with MLFS_SE=observed adds the observed-information and robust");
        s.notes.push_back("covariance matrices; --se chooses between opg, observed and robust.");
    }
    if (J < 1000) {
        s.notes.push_back("With fewer than 1,000 level-2 units (here " + std::to_string(J) +
                          "), OPG intervals tend to be too");
        s.notes.push_back("wide; the observed information gives better ones.");
    }
    return s;
}
