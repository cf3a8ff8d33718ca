/*
 * Formats the printed summary as one string that the helpers append to in turn: header, estimates,
 * v2 and the level-1 covariances as standard deviations with correlations, then the boundary
 * check. The numbers come from RunValues, the parameter rows and V2Scale, and the flags arrive
 * already decided in BoundaryCheck, so the wording here must be kept in step with the code that
 * sets them. The rows must be in the order of S2I, because the boundary part looks parameters up
 * by position.
 */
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
    // vsnprintf returns the length of the full text without its terminator, so n = 512 already
    // means a cut text. The first call has used up args, hence the new va_start before the second.
    if (n >= static_cast<int>(sizeof buf)) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        va_start(args, format);
        std::vsnprintf(big.data(), big.size(), format, args);
        va_end(args);
        big.resize(static_cast<size_t>(n));
        out += big;
    } else if (n > 0) {
        // A negative n is a formatting error, and then nothing is appended.
        out.append(buf, static_cast<size_t>(n));
    }
}

// A table number: fixed with six decimals, or with an exponent when that
// would hide it; "NA" when missing.
std::string num(double x, int width) {
    // width is a minimum, not a limit. With six decimals 0.00005 would keep at most two digits, so
    // it prints as 5.0000e-05; 0 itself stays 0.000000, and 12345678 becomes 1.2346e+07.
    std::string out;
    if (std::isnan(x))
        add(out, "%*s", width, "NA");
    else if (x != 0.0 && (std::fabs(x) < 1e-4 || std::fabs(x) >= 1e7))
        add(out, "%*.4e", width, x);
    else
        add(out, "%*.6f", width, x);
    return out;
}

// A z value, whole however large (fixed notation of 1e300 is 300 digits).
std::string zval(double z) {
    std::string out;
    if (std::isnan(z))
        add(out, "%9s", "NA");
    else
        add(out, "%9.2f", z);
    return out;
}

// A profile without level-2 covariates has the constant 1 alone in X2.
const char* block_description(const std::string& block, const RunLayout& L) {
    const bool has_w = L.nW2 > 0;
    if (block == block_R_fixed) return "fixed coefficients of the kind-R covariates d";
    if (block == block_C_fixed) return "fixed coefficients of the kind-C covariates d";
    if (block == block_R_means)
        return has_w ? "means of the kind-R unit coefficients on 1, w1, ..."
                     : "means of the kind-R unit coefficients on 1";
    if (block == block_C_means)
        return has_w ? "means of the kind-C unit coefficients on 1, w1, ..."
                     : "means of the kind-C unit coefficients on 1";
    // The plural case is tested first; the next test catches the same block with at most one
    // outcome.
    if (block == block_Y2_mean && L.nY2 > 1)
        return has_w ? "means of the level-2 outcomes on 1, w1, ..." : "means of the level-2 outcomes on 1";
    if (block == block_Y2_mean)
        return has_w ? "mean of the level-2 outcome on 1, w1, ..." : "mean of the level-2 outcome on 1";
    if (block == block_v2) return "level-2 covariance, distinct elements";
    if (block == block_sgRR)
        return L.nYR > 1 ? "kind-R level-1 error covariance, distinct elements"
                         : "kind-R level-1 error variance";
    if (block == block_sgCC)
        return L.nYC > 1 ? "kind-C level-1 error covariance, distinct elements"
                         : "kind-C level-1 error variance";
    // An unknown block gets an empty description, so its heading shows just the name in brackets.
    return "";
}

// Estimate of the variance in row i of v2, found behind the nalpha fixed effects: with nalpha = 5,
// d2 = 3 and i = 1 it is rows[5 + 3].
double v_diag(const RunLayout& L, const std::vector<ParamRow>& rows, int i) {
    return rows[L.nalpha + v2_index(i, i, L.d2)].estimate;
}

// The counts of a kind's records; "observed" counts the records with an
// observed outcome.
void add_records(std::string& out, const char* kind, int nY, int N, int nval, int maxn) {
    if (nY == 1)
        add(out, "        N%s=%d kind-%s records, n1%sval=%d observed, at most maxn1%s=%d in a unit\n",
            kind, N, kind, kind, nval, kind, maxn);
    else
        add(out,
            "        N%s=%d kind-%s records of %d outcomes, n1%sval=%d observed, at most maxn1%s=%d "
            "in a unit\n",
            kind, N, kind, nY, kind, nval, kind, maxn);
}

void add_header(std::string& out, const RunLayout& L, const RunValues& v) {
    const RunHeader& h = v.header;
    add(out, "Summary of a run of the profile %s (%s and its final-value files)\n\n",
        L.profile.c_str(), L.file_out.c_str());
    // With several outcomes n2val counts values, not units, so it can exceed J and the wording
    // changes.
    if (L.nY2 == 1)
        add(out, "Data:   J=%d level-2 units, n2val=%d with an observed outcome\n", h.J, h.n2val);
    else if (L.nY2 == 0)
        add(out, "Data:   J=%d level-2 units, no level-2 outcome\n", h.J);
    else
        add(out, "Data:   J=%d level-2 units of %d outcomes, n2val=%d observed values\n", h.J,
            L.nY2, h.n2val);
    add_records(out, "R", L.nYR, h.NR, h.n1Rval, h.maxn1R);
    if (L.nYC == 0)
        add(out, "        no kind-C records (nYC = 0)\n");
    else
        add_records(out, "C", L.nYC, h.NC, h.n1Cval, h.maxn1C);
    // newton_iterations is -1 without a Newton finish, so 0 still prints the split. The total
    // includes the Newton iterations: 12 passes with 3 of them give 9 scoring passes.
    if (h.newton_iterations >= 0)
        add(out, "Passes: %d (%d scoring passes and %d Newton iterations)\n", v.passes,
            v.passes - h.newton_iterations, h.newton_iterations);
    else
        add(out, "Passes: %d\n", v.passes);
    if (!h.rank_line.empty()) add(out, "        %s\n", h.rank_line.c_str());
    if (h.reml) {
        add(out, "REML log-likelihood: %f (last pass; rise over the pass before: %.10f)\n", h.newlogl,
            h.diff);
        // Minus twice the log-likelihood of the last pass, so -100.5 prints as 201.000000.
        add(out, "        REML criterion at convergence: %f\n", -2.0 * h.newlogl);
    } else {
        add(out, "Log-likelihood: %f (last pass; rise over the pass before: %.10f)\n", h.newlogl,
            h.diff);
    }
    add(out, "Standard errors: %s\n", v.se.description.c_str());
    for (const std::string& note : v.se.notes) add(out, "        %s\n", note.c_str());
    add(out, "\n");
}

void add_table(std::string& out, const RunLayout& L, const std::vector<ParamRow>& rows,
               const std::string& cov) {
    // Starts at the length of the heading "name", so that shorter parameter names do not push the
    // columns out of line.
    size_t width = 4;
    for (const ParamRow& r : rows) width = std::max(width, r.name.size());
    int w = static_cast<int>(width);
    add(out, "Estimates: se = sqrt(diagonal of %s), z = estimate/se,\n", cov.c_str());
    // The factor is written out here, while make_row uses z_975 for the limits; change both
    // together.
    add(out, "95%% interval = estimate -/+ 1.959964*se (NA: no se, see the %s flag)\n\n",
        cov.c_str());
    add(out, "  %-*s %13s %13s %9s %13s %13s\n", w, "name", "estimate", "se", "z", "lower", "upper");
    std::string block;
    for (const ParamRow& r : rows) {
        // A heading is printed whenever the block changes, so rows of one block must be adjacent
        // or its heading would repeat. block starts empty, so the first row with a named block
        // gets one.
        if (r.block != block) {
            block = r.block;
            add(out, "[%s] %s\n", block.c_str(), block_description(block, L));
        }
        add(out, "  %-*s %s %s %s %s %s\n", w, r.name.c_str(), num(r.estimate, 13).c_str(),
            num(r.se, 13).c_str(), zval(r.z).c_str(), num(r.lower, 13).c_str(),
            num(r.upper, 13).c_str());
    }
    add(out, "\n");
}

// A covariance as standard deviations and correlations, under `title`.
void add_scale(std::string& out, const char* title, const std::vector<std::string>& names,
               const V2Scale& s) {
    // names sets the dimension n, so s must have been built for the same number of rows, or the
    // index into cor goes wrong.
    int n = static_cast<int>(names.size());
    size_t width = 0;
    for (const std::string& name : names) width = std::max(width, name.size());
    int w = static_cast<int>(width);
    add(out, "%s as standard deviations and correlations\n", title);
    add(out, "     %-*s %13s", w, "", "sd");
    // Columns carry numbers rather than names; each number refers to the row with that number
    // below.
    for (int j = 0; j < n; ++j) add(out, " %7d", j + 1);
    add(out, "\n");
    for (int i = 0; i < n; ++i) {
        add(out, "  %2d %-*s %s", i + 1, w, names[i].c_str(), num(s.sd[i], 13).c_str());
        for (int j = 0; j <= i; ++j) {
            // Reads the lower triangle, which covariance_scale fills along with the upper one. A
            // row whose sd is NaN shows NA in every cell, the diagonal included.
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

// The names of the rows of a level-1 covariance: "R1 level-1 error", ...
std::vector<std::string> level1_rows(const std::vector<std::string>& outcome) {
    std::vector<std::string> rows;
    // One label per outcome, in the order of the matrix rows, so a row index of the check also
    // indexes this vector.
    for (const std::string& o : outcome) rows.push_back(o + " level-1 error");
    return rows;
}

// "sgRR", "sgRR and sgCC".
std::string level1_list(const BoundaryCheck& b) {
    std::string names;
    for (size_t k = 0; k < b.level1.size(); ++k)
        names += (k == 0 ? "" : " and ") + b.level1[k].name;
    return names;
}

// The lines of a level-1 covariance in the check, and its flags.
void add_level1_check(std::string& out, const CovarianceCheck& c) {
    const std::vector<std::string> rows = level1_rows(c.rows);
    add(out, "  eigenvalues of %s: smallest %.6g, largest %.6g, ratio %.6g\n", c.name.c_str(),
        c.min_eigen, c.max_eigen, c.eigen_ratio);
    // The distance in se is the eigenvalue divided by its se: 0.06 with se 0.03 is 2.00 se from 0.
    // A NaN se has its own line, as that quotient would be NaN as well.
    if (std::isnan(c.min_eigen_se))
        add(out, "  se of its smallest eigenvalue: NA\n");
    else
        add(out, "  se of its smallest eigenvalue: %.6g, so it is %.2f se from 0\n", c.min_eigen_se,
            c.min_eigen / c.min_eigen_se);
    // These fields hold row indices, and a negative one means there is none. With a variance that
    // is not positive the correlation line is left out.
    if (c.nonpositive_variance >= 0)
        add(out, "  variance of %s in %s: not positive\n", rows[c.nonpositive_variance].c_str(),
            c.name.c_str());
    else if (c.max_cor_i >= 0)
        add(out, "  largest |correlation|: %.6f (%s, %s)\n", c.max_abs_cor,
            rows[c.max_cor_i].c_str(), rows[c.max_cor_j].c_str());
}

void add_level1_flags(std::string& out, const CovarianceCheck& c) {
    const std::vector<std::string> rows = level1_rows(c.rows);
    const char* N = c.name.c_str();
    if (c.nonpositive_variance >= 0)
        add(out, "  - the variance of %s in %s is not positive\n", rows[c.nonpositive_variance].c_str(),
            N);
    if (c.ratio_flag)
        add(out, "  - %s is near singular: its eigenvalue ratio %.3g is below %g\n", N, c.eigen_ratio,
            eigen_ratio_bound);
    if (c.correlation_flag) {
        const int n = static_cast<int>(c.rows.size());
        // max_abs_cor has lost the sign, so the signed value is read again from cor; a negative r
        // names -1 as the limit it is near, otherwise 1.
        double r = c.scale.cor[c.max_cor_i * n + c.max_cor_j];
        add(out, "  - the correlation of %s and %s is %.6f, within %g of %s1\n",
            rows[c.max_cor_i].c_str(), rows[c.max_cor_j].c_str(), r, correlation_margin,
            r < 0 ? "-" : "");
    }
    if (c.eigen_se_flag)
        add(out, "  - the smallest eigenvalue of %s, %.6g, is less than 1.96 se (%.6g) from 0\n", N,
            c.min_eigen, c.min_eigen_se);
}

void add_level1_explanation(std::string& out, const CovarianceCheck& c, const char* cov) {
    const char* N = c.name.c_str();
    // The kind letter follows from the matrix name, so every name other than block_sgRR is
    // described as kind C.
    const char* kind = c.name == block_sgRR ? "R" : "C";
    // singular() separates an estimate at the boundary from one whose uncertainty merely reaches
    // it; the warning on standard errors below applies to both.
    if (c.singular()) {
        add(out, "  %s lies on or next to the boundary, where it is singular: some combination\n", N);
        add(out, "  of the outcomes of a kind-%s record has (almost) no level-1 error variance.\n",
            kind);
    } else {
        add(out, "  The data cannot tell %s from a singular covariance: its 95%% region\n", N);
        add(out, "  reaches the boundary of the parameter space.\n");
    }
    add(out, "  The standard errors of its elements from %s and their Wald intervals are\n", cov);
    add(out, "  unreliable.\n");
}

void add_boundary(std::string& out, const RunLayout& L, const std::vector<ParamRow>& rows,
                  const V2Scale& s, const BoundaryCheck& b, const std::string& cov) {
    const char* C = cov.c_str();
    add(out, "Boundary check: flag when the smallest eigenvalue of v2 is below %g times\n",
        eigen_ratio_bound);
    add(out, "its largest or less than 1.96 se from 0, when a correlation is within %g of\n",
        correlation_margin);
    if (b.level1.empty()) {
        add(out, "-1 or 1, or when a variance in v2 or a diagonal element of %s is not positive\n", C);
    } else {
        add(out, "-1 or 1, or when a variance in v2 or a diagonal element of %s is not positive;\n", C);
        add(out, "the same for the level-1 covariance%s %s\n", b.level1.size() > 1 ? "s" : "",
            level1_list(b).c_str());
    }
    add(out, "  eigenvalues of v2: smallest %.6g, largest %.6g, ratio %.6g\n", b.v2.min_eigen,
        b.v2.max_eigen, b.v2.eigen_ratio);
    if (std::isnan(b.v2.min_eigen_se))
        add(out, "  se of the smallest eigenvalue: NA\n");
    else
        add(out, "  se of the smallest eigenvalue: %.6g, so it is %.2f se from 0\n",
            b.v2.min_eigen_se, b.v2.min_eigen / b.v2.min_eigen_se);
    // The variance is looked up in rows through v_diag, so this needs the full row list in S2I
    // order.
    if (b.v2.nonpositive_variance >= 0)
        add(out, "  variance of %s in v2: %g, not positive\n",
            L.v2_row[b.v2.nonpositive_variance].c_str(),
            v_diag(L, rows, b.v2.nonpositive_variance));
    else if (b.v2.max_cor_i >= 0)
        add(out, "  largest |correlation|: %.6f (%s, %s)\n", b.v2.max_abs_cor,
            L.v2_row[b.v2.max_cor_i].c_str(), L.v2_row[b.v2.max_cor_j].c_str());
    for (const CovarianceCheck& c : b.level1) add_level1_check(out, c);
    if (b.S2I_flag())
        add(out, "  %s: %zu of its %d diagonal elements are 0 or negative\n", C,
            b.nonpositive.size(), L.npar);
    else
        add(out, "  %s: all %d diagonal elements positive\n", C, L.npar);

    if (b.boundary()) {
        bool singular = b.v2.singular();
        // One singular covariance is enough for the stronger headline, even when v2 itself is not
        // singular.
        for (const CovarianceCheck& c : b.level1) singular = singular || c.singular();
        add(out, "\nBOUNDARY FLAG: %s\n", singular ? boundary_singular_text : boundary_near_text);
        if (b.v2.nonpositive_variance >= 0)
            add(out, "  - the variance of %s in v2 is not positive\n",
                L.v2_row[b.v2.nonpositive_variance].c_str());
        if (b.v2.ratio_flag)
            add(out, "  - v2 is near singular: its eigenvalue ratio %.3g is below %g\n",
                b.v2.eigen_ratio, eigen_ratio_bound);
        if (b.v2.correlation_flag) {
            // The sign comes from s, since max_abs_cor is an absolute value; s must therefore be
            // the scale of the same v2.
            double r = s.cor[b.v2.max_cor_i * L.d2 + b.v2.max_cor_j];
            add(out, "  - the correlation of %s and %s is %.6f, within %g of %s1\n",
                L.v2_row[b.v2.max_cor_i].c_str(), L.v2_row[b.v2.max_cor_j].c_str(), r,
                correlation_margin, r < 0 ? "-" : "");
        }
        if (b.v2.eigen_se_flag)
            add(out, "  - the smallest eigenvalue of v2, %.6g, is less than 1.96 se (%.6g) from 0\n",
                b.v2.min_eigen, b.v2.min_eigen_se);
        for (const CovarianceCheck& c : b.level1) add_level1_flags(out, c);
        // The flag can be due to a level-1 covariance alone; then v2 gets no explanation and the
        // loop below explains the flagged ones.
        if (b.v2.flagged()) {
            if (b.v2.singular()) {
                add(out, "  The fit lies on or next to the boundary of the parameter space, where v2\n");
                // With nY2 = 0 there are no level-2 outcomes to combine with the unit
                // coefficients, so the text leaves them out.
                if (L.nY2 == 0) {
                    add(out, "  is singular: some combination of the unit coefficients has (almost) no\n");
                    add(out, "  variance between units.\n");
                } else {
                    add(out, "  is singular: some combination of the unit coefficients and the level-2\n");
                    add(out, "  outcome%s has (almost) no variance between units.\n",
                        L.nY2 > 1 ? "s" : "");
                }
            } else {
                add(out, "  The data cannot tell v2 from a singular covariance: its 95%% region\n");
                add(out, "  reaches the boundary of the parameter space. After many passes this\n");
                add(out, "  usually means a maximum on the boundary that the passes creep towards.\n");
            }
            add(out, "  Near the boundary the standard errors from %s and the Wald intervals\n", C);
            add(out, "  (estimate -/+ 1.96 se) are unreliable, above all those of v2; a model with\n");
            add(out, "  fewer random coefficients may fit as well.\n");
        }
        for (const CovarianceCheck& c : b.level1)
            if (c.flagged()) add_level1_explanation(out, c, C);
    }
    // Independent of the boundary flag: both, either or neither can be printed.
    if (b.S2I_flag()) {
        add(out, "\n%s FLAG: diagonal elements of %s that are 0 or negative\n", C, C);
        // k is a position in the chosen covariance and, by the order of S2I, also the index of the
        // parameter's row.
        for (int k : b.nonpositive)
            add(out, "  - position %d, %s\n", k, rows[k].name.c_str());
        add(out, "  No standard error can be given for these parameters (NA above). %s is\n", C);
        add(out, "  then no valid covariance matrix, so the other standard errors are doubtful\n");
        add(out, "  too.\n");
    }
    // The all-clear needs both flags down; a bad diagonal element alone suppresses it, although
    // its text speaks of the covariances only.
    if (!b.boundary() && !b.S2I_flag()) {
        if (b.level1.empty())
            add(out, "\nNo boundary flag: v2 lies inside the positive-definite region.\n");
        else
            add(out, "\nNo boundary flag: v2 and %s lie inside the positive-definite region.\n",
                level1_list(b).c_str());
    }
}

}  // namespace

std::string format_summary(const RunLayout& L, const RunValues& v,
                           const std::vector<ParamRow>& rows, const V2Scale& s,
                           const BoundaryCheck& b) {
    std::string out;
    add_header(out, L, v);
    // v.se.name reaches the table and the boundary part alike, so both name the matrix the
    // standard errors came from.
    add_table(out, L, rows, v.se.name);
    add_scale(out, "v2", L.v2_row, s);
    for (const CovarianceCheck& c : b.level1) add_scale(out, c.name.c_str(), level1_rows(c.rows), c.scale);
    // Comes last because its text points back to the NA entries in the table above.
    add_boundary(out, L, rows, s, b, v.se.name);
    return out;
}

}  // namespace mlfs
