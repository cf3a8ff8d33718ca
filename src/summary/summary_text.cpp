#include "summary/summary_text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace mlfs {

namespace {

// printf into a std::string.
__attribute__((format(printf, 2, 3))) void add(std::string& out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n >= static_cast<int>(sizeof buf)) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        va_start(args, format);
        std::vsnprintf(big.data(), big.size(), format, args);
        va_end(args);
        big.resize(static_cast<size_t>(n));
        out += big;
    } else if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
}

// A table number: fixed with six decimals, or with an exponent when that
// would hide it; "NA" when missing.
std::string num(double x, int width) {
    char buf[64];
    if (std::isnan(x))
        std::snprintf(buf, sizeof buf, "%*s", width, "NA");
    else if (x != 0.0 && (std::fabs(x) < 1e-4 || std::fabs(x) >= 1e7))
        std::snprintf(buf, sizeof buf, "%*.4e", width, x);
    else
        std::snprintf(buf, sizeof buf, "%*.6f", width, x);
    return buf;
}

std::string zval(double z) {
    char buf[64];
    if (std::isnan(z))
        std::snprintf(buf, sizeof buf, "%9s", "NA");
    else
        std::snprintf(buf, sizeof buf, "%9.2f", z);
    return buf;
}

// A profile without level-2 covariates has the constant 1 alone in X2.
const char* block_description(const std::string& block, bool has_w) {
    if (block == block_R_fixed) return "fixed coefficients of the kind-R covariates d";
    if (block == block_C_fixed) return "fixed coefficients of the kind-C covariates d";
    if (block == block_R_means)
        return has_w ? "means of the kind-R unit coefficients on 1, w1, ..."
                     : "means of the kind-R unit coefficients on 1";
    if (block == block_C_means)
        return has_w ? "means of the kind-C unit coefficients on 1, w1, ..."
                     : "means of the kind-C unit coefficients on 1";
    if (block == block_Y2_mean)
        return has_w ? "mean of the level-2 outcome on 1, w1, ..." : "mean of the level-2 outcome on 1";
    if (block == block_v2) return "level-2 covariance, distinct elements";
    if (block == block_sgRR) return "kind-R level-1 error variance";
    if (block == block_sgCC) return "kind-C level-1 error variance";
    return "";
}

double v_diag(const RunLayout& L, const std::vector<ParamRow>& rows, int i) {
    return rows[L.nalpha + v2_index(i, i, L.d2)].estimate;
}

void add_header(std::string& out, const RunLayout& L, const RunValues& v) {
    const RunHeader& h = v.header;
    add(out, "Summary of a run of the profile %s (%s and its final-value files)\n\n",
        L.profile.c_str(), L.file_out.c_str());
    add(out, "Data:   J=%d level-2 units, n2val=%d with an observed outcome\n", h.J, h.n2val);
    add(out, "        NR=%d kind-R records, n1Rval=%d observed, at most maxn1R=%d in a unit\n", h.NR,
        h.n1Rval, h.maxn1R);
    add(out, "        NC=%d kind-C records, n1Cval=%d observed, at most maxn1C=%d in a unit\n", h.NC,
        h.n1Cval, h.maxn1C);
    add(out, "Passes: %d\n", v.passes);
    add(out, "Log-likelihood: %f (last pass; rise over the pass before: %.10f)\n", h.newlogl,
        h.diff);
    add(out, "Standard errors: %s\n", v.se.description.c_str());
    for (const std::string& note : v.se.notes) add(out, "        %s\n", note.c_str());
    add(out, "\n");
}

void add_table(std::string& out, const RunLayout& L, const std::vector<ParamRow>& rows,
               const std::string& cov) {
    size_t width = 4;
    for (const ParamRow& r : rows) width = std::max(width, r.name.size());
    int w = static_cast<int>(width);
    add(out, "Estimates: se = sqrt(diagonal of %s), z = estimate/se,\n", cov.c_str());
    add(out, "95%% interval = estimate -/+ 1.959964*se (NA: no se, see the %s flag)\n\n",
        cov.c_str());
    add(out, "  %-*s %13s %13s %9s %13s %13s\n", w, "name", "estimate", "se", "z", "lower", "upper");
    std::string block;
    for (const ParamRow& r : rows) {
        if (r.block != block) {
            block = r.block;
            add(out, "[%s] %s\n", block.c_str(), block_description(block, L.nW2 > 0));
        }
        add(out, "  %-*s %s %s %s %s %s\n", w, r.name.c_str(), num(r.estimate, 13).c_str(),
            num(r.se, 13).c_str(), zval(r.z).c_str(), num(r.lower, 13).c_str(),
            num(r.upper, 13).c_str());
    }
    add(out, "\n");
}

void add_v2_scale(std::string& out, const RunLayout& L, const V2Scale& s) {
    int n = L.d2;
    size_t width = 0;
    for (const std::string& name : L.v2_row) width = std::max(width, name.size());
    int w = static_cast<int>(width);
    add(out, "v2 as standard deviations and correlations\n");
    add(out, "     %-*s %13s", w, "", "sd");
    for (int j = 0; j < n; ++j) add(out, " %7d", j + 1);
    add(out, "\n");
    for (int i = 0; i < n; ++i) {
        add(out, "  %2d %-*s %s", i + 1, w, L.v2_row[i].c_str(), num(s.sd[i], 13).c_str());
        for (int j = 0; j <= i; ++j) {
            double r = s.cor[i * n + j];
            if (std::isnan(r))
                add(out, " %7s", "NA");
            else
                add(out, " %7.4f", r);
        }
        add(out, "\n");
    }
    add(out, "\n");
}

void add_boundary(std::string& out, const RunLayout& L, const std::vector<ParamRow>& rows,
                  const V2Scale& s, const BoundaryCheck& b, const std::string& cov) {
    const char* C = cov.c_str();
    add(out, "Boundary check: flag when the smallest eigenvalue of v2 is below %g times\n",
        eigen_ratio_bound);
    add(out, "its largest or less than 1.96 se from 0, when a correlation is within %g of\n",
        correlation_margin);
    add(out, "-1 or 1, or when a variance in v2 or a diagonal element of %s is not positive\n", C);
    add(out, "  eigenvalues of v2: smallest %.6g, largest %.6g, ratio %.6g\n", b.v2_min_eigen,
        b.v2_max_eigen, b.eigen_ratio);
    if (std::isnan(b.v2_min_eigen_se))
        add(out, "  se of the smallest eigenvalue: NA\n");
    else
        add(out, "  se of the smallest eigenvalue: %.6g, so it is %.2f se from 0\n",
            b.v2_min_eigen_se, b.v2_min_eigen / b.v2_min_eigen_se);
    if (b.nonpositive_variance >= 0)
        add(out, "  variance of %s in v2: %g, not positive\n",
            L.v2_row[b.nonpositive_variance].c_str(),
            v_diag(L, rows, b.nonpositive_variance));
    else if (b.max_cor_i >= 0)
        add(out, "  largest |correlation|: %.6f (%s, %s)\n", b.max_abs_cor,
            L.v2_row[b.max_cor_i].c_str(), L.v2_row[b.max_cor_j].c_str());
    if (b.S2I_flag())
        add(out, "  %s: %zu of its %d diagonal elements are 0 or negative\n", C,
            b.nonpositive_S2I.size(), L.npar);
    else
        add(out, "  %s: all %d diagonal elements positive\n", C, L.npar);

    if (b.boundary()) {
        bool singular = b.nonpositive_variance >= 0 || b.ratio_flag || b.correlation_flag;
        add(out, "\nBOUNDARY FLAG: %s\n", singular ? "boundary (singular) fit" : "near the boundary");
        if (b.nonpositive_variance >= 0)
            add(out, "  - the variance of %s in v2 is not positive\n",
                L.v2_row[b.nonpositive_variance].c_str());
        if (b.ratio_flag)
            add(out, "  - v2 is near singular: its eigenvalue ratio %.3g is below %g\n",
                b.eigen_ratio, eigen_ratio_bound);
        if (b.correlation_flag) {
            double r = s.cor[b.max_cor_i * L.d2 + b.max_cor_j];
            add(out, "  - the correlation of %s and %s is %.6f, within %g of %s1\n",
                L.v2_row[b.max_cor_i].c_str(), L.v2_row[b.max_cor_j].c_str(), r,
                correlation_margin, r < 0 ? "-" : "");
        }
        if (b.eigen_se_flag)
            add(out, "  - the smallest eigenvalue of v2, %.6g, is less than 1.96 se (%.6g) from 0\n",
                b.v2_min_eigen, b.v2_min_eigen_se);
        if (singular) {
            add(out, "  The fit lies on or next to the boundary of the parameter space, where v2\n");
            add(out, "  is singular: some combination of the unit coefficients and the level-2\n");
            add(out, "  outcome has (almost) no variance between units.\n");
        } else {
            add(out, "  The data cannot tell v2 from a singular covariance: its 95%% region\n");
            add(out, "  reaches the boundary of the parameter space. After many passes this\n");
            add(out, "  usually means a maximum on the boundary that the passes creep towards.\n");
        }
        add(out, "  Near the boundary the standard errors from %s and the Wald intervals\n", C);
        add(out, "  (estimate -/+ 1.96 se) are unreliable, above all those of v2; a model with\n");
        add(out, "  fewer random coefficients may fit as well.\n");
    }
    if (b.S2I_flag()) {
        add(out, "\n%s FLAG: diagonal elements of %s that are 0 or negative\n", C, C);
        for (int k : b.nonpositive_S2I)
            add(out, "  - position %d, %s\n", k, rows[k].name.c_str());
        add(out, "  No standard error can be given for these parameters (NA above). %s is\n", C);
        add(out, "  then no valid covariance matrix, so the other standard errors are doubtful\n");
        add(out, "  too.\n");
    }
    if (!b.boundary() && !b.S2I_flag())
        add(out, "\nNo boundary flag: v2 lies inside the positive-definite region.\n");
}

}  // namespace

std::string format_summary(const RunLayout& L, const RunValues& v,
                           const std::vector<ParamRow>& rows, const V2Scale& s,
                           const BoundaryCheck& b) {
    std::string out;
    add_header(out, L, v);
    add_table(out, L, rows, v.se.name);
    add_v2_scale(out, L, s);
    add_boundary(out, L, rows, s, b, v.se.name);
    return out;
}

}  // namespace mlfs
