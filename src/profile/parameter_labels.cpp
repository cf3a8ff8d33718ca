#include "profile/parameter_labels.h"

namespace mlfs {

namespace {

// `prefix` followed by the number n. (Built by appending: GCC 12 warns
// falsely on "literal" + std::to_string.)
std::string numbered(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// The name of outcome o (from 0) of the nY outcomes of a kind or of a unit:
// `kind` alone for one outcome ("R", "Y2"); else the caller's name in
// brackets ("R[read]"), or without one its number ("R2"; "Y2_2" for the
// level-2 outcomes, whose name ends in a digit).
std::string outcome_name(const std::string& kind, int o, int nY,
                         const std::vector<std::string>& names) {
    if (nY == 1) return kind;
    std::string name = kind;
    const std::string given = name_or(names, o, "");
    if (!given.empty()) return name + "[" + given + "]";
    if (!name.empty() && name.back() >= '0' && name.back() <= '9') name += '_';
    name += std::to_string(o + 1);
    return name;
}

std::vector<std::string> outcome_names(const std::string& kind, int nY,
                                       const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (int o = 0; o < nY; ++o) out.push_back(outcome_name(kind, o, nY, names));
    return out;
}

// The names of the q = nY (1 + nZ) unit coefficients of a kind, in the
// order of its block (outcome-major): "R intercept" for coefficient 0 of an
// outcome, "R slope <z>" for coefficient r, the slope of z-covariate r.
std::vector<std::string> coefficient_names(const std::vector<std::string>& outcomes, int nZ,
                                           const std::vector<std::string>& z) {
    std::vector<std::string> names;
    for (const std::string& o : outcomes)
        for (int r = 0; r <= nZ; ++r)
            names.push_back(r == 0 ? o + " intercept"
                                   : o + " slope " + name_or(z, r - 1, numbered("z", r)));
    return names;
}

// "R fixed <d>" per outcome and d-covariate, outcome-major.
void add_fixed(std::vector<ParamLabel>& out, const std::vector<std::string>& outcomes, int nD,
               const std::vector<std::string>& d, const char* block) {
    for (const std::string& o : outcomes)
        for (int k = 0; k < nD; ++k)
            out.push_back({o + " fixed " + name_or(d, k, numbered("d", k + 1)), block});
}

// The level-2 block of a kind or of the level-2 outcomes: the element of
// alpha of each term of each row's design, named after that row and the
// term's element of X2 ("1" for the constant, else the covariate's name).
void add_means(std::vector<ParamLabel>& out, const Level2Design& design,
               const std::vector<std::string>& rows, const std::vector<std::string>& w,
               const char* block) {
    for (size_t r = 0; r < design.size(); ++r)
        for (int c : design[r]) {
            const std::string term = c == 0 ? "1" : name_or(w, c - 1, numbered("w", c));
            out.push_back({rows.at(r) + " ~ " + term, block});
        }
}

// The distinct elements of a symmetric matrix whose rows are `rows`, row
// by row along the upper triangle.
void add_v2(std::vector<ParamLabel>& out, const std::vector<std::string>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i; j < rows.size(); ++j)
            out.push_back({i == j ? "var(" + rows[i] + ")" : "cov(" + rows[i] + ", " + rows[j] + ")",
                           block_v2});
}
void add_level1(std::vector<ParamLabel>& out, const std::vector<std::string>& outcomes,
                const char* block) {
    for (size_t i = 0; i < outcomes.size(); ++i)
        for (size_t j = i; j < outcomes.size(); ++j)
            out.push_back({i == j ? "var(" + outcomes[i] + " level-1 error)"
                                  : "cov(" + outcomes[i] + ", " + outcomes[j] + " level-1 errors)",
                           block});
}

}  // namespace

ParameterLabels parameter_labels(const Shape& s, const ColumnNames& names) {
    ParameterLabels L;
    L.outcome_R = outcome_names("R", s.nYR, names.y[0]);
    L.outcome_C = outcome_names("C", s.nYC, names.y[1]);
    const std::vector<std::string> outcomes2 = outcome_names("Y2", s.nY2, names.y2);
    const std::vector<std::string> coefR = coefficient_names(L.outcome_R, s.nZR, names.z[0]);
    const std::vector<std::string> coefC = coefficient_names(L.outcome_C, s.nZC, names.z[1]);

    add_fixed(L.param, L.outcome_R, s.nDR, names.d[0], block_R_fixed);
    add_fixed(L.param, L.outcome_C, s.nDC, names.d[1], block_C_fixed);
    // The level-2 block follows the columns of Xbeta2: a unit coefficient's
    // mean is the row of XbetaR (XbetaC) times these elements, so each element
    // is one coefficient's weight on one element of X2.
    add_means(L.param, s.xbetaR, coefR, names.w, block_R_means);
    add_means(L.param, s.xbetaC, coefC, names.w, block_C_means);
    add_means(L.param, s.xbetaY, outcomes2, names.w, block_Y2_mean);

    L.v2_row = coefR;
    L.v2_row.insert(L.v2_row.end(), coefC.begin(), coefC.end());
    L.v2_row.insert(L.v2_row.end(), outcomes2.begin(), outcomes2.end());
    add_v2(L.param, L.v2_row);
    add_level1(L.param, L.outcome_R, block_sgRR);
    add_level1(L.param, L.outcome_C, block_sgCC);
    return L;
}

}  // namespace mlfs
