#include "summary/run_layout.h"

#include "profile/shape.h"

namespace mlfs {

// (Built by appending: GCC 12 warns falsely on "literal" + std::to_string.)
std::string coefficient_name(const char* kind, int r) {
    std::string name = kind;
    if (r == 0) return name + " intercept";
    name += " slope z";
    name += std::to_string(r);
    return name;
}

std::string level2_term(int c) {
    if (c == 0) return "1";
    std::string term = "w";
    term += std::to_string(c);
    return term;
}

std::string outcome_name(const std::string& kind, int o, int nY) {
    if (nY == 1) return kind;
    std::string name = kind;
    if (!name.empty() && name.back() >= '0' && name.back() <= '9') name += '_';
    name += std::to_string(o + 1);
    return name;
}

namespace {

// The names of the q = nY (1 + nZ) unit coefficients of a kind, in the
// order of its block (outcome-major): coefficient c is the z-position
// c % (1 + nZ) of outcome c / (1 + nZ).
std::vector<std::string> coefficient_names(const char* kind, int nY, int nZ) {
    std::vector<std::string> names;
    for (int o = 0; o < nY; ++o)
        for (int r = 0; r <= nZ; ++r)
            names.push_back(coefficient_name(outcome_name(kind, o, nY).c_str(), r));
    return names;
}

// "R fixed d<k>" (one outcome) or "R<o> fixed d<k>", outcome-major.
void add_fixed(RunLayout& L, const char* kind, int nY, int nD, const char* block) {
    for (int o = 0; o < nY; ++o)
        for (int k = 0; k < nD; ++k)
            L.alpha.push_back({outcome_name(kind, o, nY) + " fixed d" + std::to_string(k + 1), block});
}

// The level-2 block of a kind or of the level-2 outcomes: the element of
// alpha of each term of each row's design, named after that row.
void add_means(RunLayout& L, const Level2Design& design, const std::vector<std::string>& rows,
               const char* block) {
    for (size_t r = 0; r < design.size(); ++r)
        for (int c : design[r]) L.alpha.push_back({rows.at(r) + " ~ " + level2_term(c), block});
}

}  // namespace

RunLayout layout_of(const ProfileDescription& d) {
    const Shape s = shape_of(d);

    RunLayout L;
    L.profile = d.name;
    L.file_out = d.name + ".out";
    L.file_alp = d.name + ".alp";
    L.file_sgRR = d.name + ".sgRR";
    L.file_sgCC = d.name + ".sgCC";
    L.file_v2 = d.name + ".v2";
    L.file_S2I = d.name + ".S2I";
    L.file_itr = d.name + ".itr";
    L.file_vcov_observed = d.name + ".vcov_observed";
    L.file_vcov_robust = d.name + ".vcov_robust";
    L.nW2 = d.nW2;
    L.nY2 = s.nY2;
    L.nYR = s.nYR;
    L.nYC = s.nYC;
    L.nalpha = s.nalpha;
    L.d2 = s.d2;
    L.nv2 = s.nv2;
    L.npar = s.npar;
    L.nsR = s.nsR;
    L.nsC = s.nsC;

    const std::vector<std::string> coefR = coefficient_names("R", s.nYR, s.nZR);
    const std::vector<std::string> coefC = coefficient_names("C", s.nYC, s.nZC);
    std::vector<std::string> outcomes2;
    for (int k = 0; k < s.nY2; ++k) outcomes2.push_back(outcome_name("Y2", k, s.nY2));

    add_fixed(L, "R", s.nYR, s.nDR, block_R_fixed);
    add_fixed(L, "C", s.nYC, s.nDC, block_C_fixed);
    // The level-2 block follows the columns of Xbeta2: a unit coefficient's
    // mean is the row of XbetaR (XbetaC) times these elements, so each element
    // is one coefficient's weight on one element of X2.
    add_means(L, d.xbetaR, coefR, block_R_means);
    add_means(L, d.xbetaC, coefC, block_C_means);
    add_means(L, d.xbetaY, outcomes2, block_Y2_mean);

    L.v2_row = coefR;
    L.v2_row.insert(L.v2_row.end(), coefC.begin(), coefC.end());
    L.v2_row.insert(L.v2_row.end(), outcomes2.begin(), outcomes2.end());
    for (int o = 0; o < s.nYR; ++o) L.outcome_R.push_back(outcome_name("R", o, s.nYR));
    for (int o = 0; o < s.nYC; ++o) L.outcome_C.push_back(outcome_name("C", o, s.nYC));
    return L;
}

}  // namespace mlfs
