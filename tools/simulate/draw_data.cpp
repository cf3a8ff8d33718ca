#include "simulate/draw_data.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "data/designs.h"
#include "simulate/text_out.h"

using namespace mlfs;

namespace {

// Covariates are rounded to the six decimals written, so that the outcomes
// are drawn from the values the estimator reads.
double covariate(RandomDraws& rng) { return std::round(rng.normal() * 1e6) / 1e6; }

// Writes an outcome, or one of the missing marks. The two uniforms are drawn
// for every outcome, so the rest of the stream does not depend on the rates.
bool write_outcome(TextOut& out, double y, double rate, RandomDraws& rng) {
    const double u = rng.uniform();
    const double mark = rng.uniform();
    if (u < rate) {
        out.word(mark < 0.9 ? "NA" : mark < 0.95 ? "." : "?");
        return true;
    }
    out.fixed6(y);
    return false;
}

// J distinct positive IDs in random order: most from 1 to 10 J, one in ten
// wide (10^8 to INT_MAX).
std::vector<int> draw_ids(long J, RandomDraws& rng) {
    const std::uint64_t narrow = static_cast<std::uint64_t>(J < 100 ? 1000 : 10 * J);
    const std::uint64_t wide_lo = 100000000;
    const std::uint64_t wide_n = static_cast<std::uint64_t>(INT_MAX) - wide_lo + 1;
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(J));
    std::unordered_set<int> seen;
    seen.reserve(static_cast<size_t>(J));
    while (static_cast<long>(ids.size()) < J) {
        const bool wide = rng.uniform() < 0.1;
        const std::uint64_t v = wide ? wide_lo + rng.below(wide_n) : 1 + rng.below(narrow);
        const int id = static_cast<int>(v);
        if (seen.insert(id).second) ids.push_back(id);
    }
    return ids;
}

// Number of records of one kind for a unit.
int record_count(double mean, double no_records, RandomDraws& rng) {
    const bool none = rng.uniform() < no_records;
    const int n = rng.poisson(no_records < 1.0 ? mean / (1.0 - no_records) : 0.0);
    return none ? 0 : n;
}

// Kind constants of a level-1 file: z- and d-covariates, first rows of the
// kind's coefficients in u and of its fixed block in alpha, error variance.
struct KindLayout {
    int nZ, nD, coef_row, alpha_row;
    double sigma2, missing;
};

// Writes the records of one kind in random order over the units: the unit of
// every record is fixed first, the list shuffled, then each record drawn.
long write_level1(const std::string& path, const KindLayout& k, const std::vector<int>& ids,
                  const std::vector<int>& counts, const std::vector<double>& coef,
                  const TrueValues& t, RandomDraws& rng, long& missing) {
    std::vector<std::uint32_t> owner;
    size_t total = 0;
    for (int n : counts) total += static_cast<size_t>(n);
    owner.reserve(total);
    for (size_t j = 0; j < counts.size(); ++j)
        for (int r = 0; r < counts[j]; ++r) owner.push_back(static_cast<std::uint32_t>(j));
    for (size_t i = owner.size(); i > 1; --i) std::swap(owner[i - 1], owner[rng.below(i)]);

    const double sd = std::sqrt(k.sigma2);
    const double* alpha = t.alpha.data() + k.alpha_row;  // the kind's fixed block
    std::vector<double> x(static_cast<size_t>(k.nZ + k.nD));  // z..., then d...
    const double* zs = x.data();
    const double* ds = x.data() + k.nZ;
    TextOut out(path);
    for (std::uint32_t j : owner) {
        const double* b = coef.data() + size_t{j} * qRC + static_cast<size_t>(k.coef_row);
        for (double& v : x) v = covariate(rng);
        // y = D alpha[kind block] + Z b + e, with Z = (1, z...).
        double y = 0.0;
        for (int i = 0; i < k.nD; ++i) y = y + ds[i] * alpha[i];
        y = y + b[0];
        for (int i = 0; i < k.nZ; ++i) y = y + zs[i] * b[i + 1];
        y = y + sd * rng.normal();
        out.integer(ids[j]);
        out.space();
        if (write_outcome(out, y, k.missing, rng)) ++missing;
        for (double v : x) {
            out.space();
            out.fixed6(v);
        }
        out.newline();
    }
    out.close();
    return static_cast<long>(owner.size());
}

}  // namespace

DrawCounts draw_data(const SimOptions& o, const TrueValues& t,
                     const std::array<double, d2 * d2>& L, RandomDraws& rng,
                     const std::string& folder) {
    DrawCounts c;
    const size_t J = static_cast<size_t>(o.units);
    const std::vector<int> ids = draw_ids(o.units, rng);
    std::vector<double> coef(J * qRC);  // every unit's kind-R, then kind-C coefficients
    std::vector<int> countR(J), countC(J);

    double X2[p2], XbetaR[qR * kR], XbetaC[qC * kC], Xbeta2[d2 * k2], Xbeta2t[k2 * d2];
    double z[d2], level2[d2];
    const double* alpha2 = t.alpha.data() + alp2_row;
    TextOut out(folder + "/" + ModelProfile::file_L2);
    for (size_t j = 0; j < J; ++j) {
        X2[0] = 1.0;
        for (int i = 1; i < p2; ++i) X2[i] = covariate(rng);
        build_designs(kDims, X2, XbetaR, XbetaC, Xbeta2, Xbeta2t);
        // The unit's coefficients and level-2 outcome: Xbeta2 alpha2 + u, with
        // u = L z ~ N(0, v2), z standard normal.
        for (double& v : z) v = rng.normal();
        for (int r = 0; r < d2; ++r) {
            double s = 0.0;
            for (int col = 0; col < k2; ++col) s = s + Xbeta2[r * k2 + col] * alpha2[col];
            for (int col = 0; col <= r; ++col) s = s + L[size_t(r * d2 + col)] * z[col];
            level2[r] = s;
        }
        for (int r = 0; r < qRC; ++r) coef[j * qRC + size_t(r)] = level2[r];
        countR[j] = record_count(o.records_R, o.no_records, rng);
        countC[j] = record_count(o.records_C, o.no_records, rng);

        out.integer(ids[j]);
        out.space();
        if (write_outcome(out, level2[d2 - 1], o.missing_2, rng)) ++c.missing_2;
        for (int i = 1; i < p2; ++i) {
            out.space();
            out.fixed6(X2[i]);
        }
        out.newline();
    }
    out.close();
    c.units = o.units;

    const KindLayout R{nZR, nDR, 0, alpR_row, t.sgRR, o.missing_R};
    const KindLayout C{nZC, nDC, qR, alpC_row, t.sgCC, o.missing_C};
    c.records_R = write_level1(folder + "/" + ModelProfile::file_L1R, R, ids, countR, coef, t,
                               rng, c.missing_R);
    c.records_C = write_level1(folder + "/" + ModelProfile::file_L1C, C, ids, countC, coef, t,
                               rng, c.missing_C);
    return c;
}
