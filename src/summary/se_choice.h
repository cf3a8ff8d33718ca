// Which covariance matrix the standard errors of the summary come from: the
// OPG matrix S2I (the inverse of the summed outer products of the units'
// scores), the inverse of the observed information (<stem>.vcov_observed),
// or the sandwich built on it (<stem>.vcov_robust). The last two are written
// by a run with MLFS_SE=observed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "summary/run_layout.h"

namespace mlfs {

enum class SeKind { opg, observed, robust };

struct SeSource {
    SeKind kind = SeKind::opg;
    std::string name;          // "S2I", "vcov_observed" or "vcov_robust", for the texts
    std::string description;   // which matrix, and its file
    std::vector<double> cov;   // npar x npar
    std::vector<std::string> notes;  // lines for the header
};

// "opg", "observed" or "robust"; anything else throws SummaryError.
SeKind parse_se_kind(const std::string& word);

// The asked-for matrix (its file must be present, of the right size, and not
// older than the report), or without a choice the observed one when its file
// is present and current, else S2I. J is the number of level-2 units. A run
// of the general model has no covariance files (mlfs does not write them
// yet): S2I, and asking for another throws SummaryError.
SeSource choose_se(const RunLayout& L, const std::vector<double>& S2I, int J,
                   std::optional<SeKind> asked);

}  // namespace mlfs
