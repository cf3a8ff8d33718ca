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
    L.nalpha = s.nalpha;
    L.d2 = s.d2;
    L.nv2 = s.nv2;
    L.npar = s.npar;

    for (int k = 0; k < d.nDR; ++k)
        L.alpha.push_back({"R fixed d" + std::to_string(k + 1), block_R_fixed});
    for (int k = 0; k < d.nDC; ++k)
        L.alpha.push_back({"C fixed d" + std::to_string(k + 1), block_C_fixed});
    // The level-2 block follows the columns of Xbeta2: a unit coefficient's
    // mean is the row of XbetaR (XbetaC) times these elements, so each element
    // is one coefficient's weight on one element of X2.
    for (size_t r = 0; r < d.xbetaR.size(); ++r)
        for (int c : d.xbetaR[r])
            L.alpha.push_back({coefficient_name("R", static_cast<int>(r)) + " ~ " + level2_term(c),
                               block_R_means});
    for (size_t r = 0; r < d.xbetaC.size(); ++r)
        for (int c : d.xbetaC[r])
            L.alpha.push_back({coefficient_name("C", static_cast<int>(r)) + " ~ " + level2_term(c),
                               block_C_means});
    for (int c : d.xbetaY.at(0)) L.alpha.push_back({"Y2 ~ " + level2_term(c), block_Y2_mean});

    for (int r = 0; r < s.qR; ++r) L.v2_row.push_back(coefficient_name("R", r));
    for (int r = 0; r < s.qC; ++r) L.v2_row.push_back(coefficient_name("C", r));
    L.v2_row.push_back("Y2");
    return L;
}

}  // namespace mlfs
