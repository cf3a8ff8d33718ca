/*
 * Builds the text of three data files and of an initial-value file for the model profile compiled
 * in, from known parameters. simulate factors v2 once, then for each unit draws covariates and
 * random effects, forms the unit's coefficients, and writes its level-2 line and its records;
 * write_inputs stores the texts under the profile's file names. One generator serves the whole
 * data set in a fixed order, so an added or moved draw changes what follows.
 */
#include "support/simulated_data.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "support/files.h"
#include "support/rng.h"

using namespace mlfs;

namespace {

// Lower factor of v2, for drawing u = L z.
std::vector<double> factor(const double* v2) {
    // v2 has to be positive definite: a pivot of 0 would be divided by, a negative one has no real
    // root.
    std::vector<double> L(d2 * d2, 0.0);
    for (int i = 0; i < d2; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = v2[i * d2 + j];
            for (int k = 0; k < j; ++k) s -= L[i * d2 + k] * L[j * d2 + k];
            L[i * d2 + j] = i == j ? std::sqrt(s) : s / L[j * d2 + j];
        }
    return L;
}

std::string num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", x);
    return buf;
}

const char* const kMarks[] = {"NA", ".", "-", "?", "*"};

}  // namespace

ModelValues true_values() {
    ModelValues t{};
    // v2 = L L' with a factor whose every element below the diagonal is
    // nonzero: the coefficients of both kinds and the level-2 outcome are
    // correlated.
    double L[d2 * d2] = {};
    // The diagonal falls from 0.6 by 0.04 a row and is positive up to i = 14; v2 is positive
    // definite as long as no diagonal element reaches 0.
    for (int i = 0; i < d2; ++i) {
        L[i * d2 + i] = 0.6 - 0.04 * i;
        for (int j = 0; j < i; ++j) L[i * d2 + j] = 0.2 * std::cos(1.1 * i + 0.7 * j);
    }
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < d2; ++k) {
            double s = 0.0;
            for (int j = 0; j < d2; ++j) s += L[i * d2 + j] * L[k * d2 + j];
            t.v2[i * d2 + k] = s;
        }
    // Copies the upper triangle onto the lower, so v2 is symmetric to the last bit.
    for (int i = 0; i < d2; ++i)
        for (int k = 0; k < i; ++k) t.v2[i * d2 + k] = t.v2[k * d2 + i];
    for (int k = 0; k < nalpha; ++k) t.alpha[k] = 0.8 * std::sin(0.9 * k + 0.4);
    t.sgRR = 1.0;
    t.sgCC = 0.7;
    return t;
}

ModelValues neutral_values() {
    // Zero initialization supplies alpha and the off-diagonal elements.
    ModelValues t{};
    for (int i = 0; i < d2; ++i) t.v2[i * d2 + i] = 1.0;
    t.sgRR = 1.0;
    t.sgCC = 1.0;
    return t;
}

DataFiles simulate(const DataShape& shape, const ModelValues& t) {
    Rng rng(shape.seed);
    std::vector<double> L = factor(t.v2);
    DataFiles out;
    std::vector<std::vector<std::string>> recR(shape.units), recC(shape.units);
    // Shared by the level-2 lines and the records of both kinds, so the marks cycle across the
    // three files together.
    int mark = 0;
    for (int j = 0; j < shape.units; ++j) {
        std::string id = std::to_string(1001 + j);
        double X2[p2];
        X2[0] = 1.0;
        for (int k = 1; k < p2; ++k) X2[k] = rng.between(-1.0, 1.0);
        // The file holds six decimals. Outcomes are computed from the rounded covariates, so the
        // values in the file are exactly the ones the model used.
        for (int k = 1; k < p2; ++k) X2[k] = std::atof(num(X2[k]).c_str());  // as read back
        double z[d2], u[d2];
        for (double& x : z) x = rng.normal();
        for (int i = 0; i < d2; ++i) {
            u[i] = 0.0;
            for (int k = 0; k <= i; ++k) u[i] += L[i * d2 + k] * z[k];
        }
        // The unit's coefficients: level-2 design times alpha, plus u.
        double bR[qR], bC[qC];
        // Column j of a design: coefficient P::xbeta?[j][0] takes X2[P::xbeta?[j][1]].
        using P = ModelProfile;
        // u holds the qR kind-R effects, then the qC kind-C effects, and the level-2 outcome's
        // effect last.
        for (int r = 0; r < qR; ++r) bR[r] = u[r];
        for (int j = 0; j < kR; ++j) bR[P::xbetaR[j][0]] += X2[P::xbetaR[j][1]] * t.alpha[alpXR_row + j];
        for (int r = 0; r < qC; ++r) bC[r] = u[qR + r];
        for (int j = 0; j < kC; ++j) bC[P::xbetaC[j][0]] += X2[P::xbetaC[j][1]] * t.alpha[alpXC_row + j];
        double y2 = u[d2 - 1];
        for (int j = 0; j < kY; ++j) y2 += X2[P::xbetaY[j][1]] * t.alpha[alpX2_row + j];
        // The uniform number is drawn whatever the rate, here and in record, so changing a missing
        // rate alters which outcomes are marked but no other drawn value.
        bool y2_missing = rng.uniform() < shape.p_missing_l2;
        out.l2 += id;
        out.l2 += ' ';
        out.l2 += y2_missing ? kMarks[mark++ % 5] : num(y2);
        for (int k = 1; k < p2; ++k) (out.l2 += ' ') += num(X2[k]);
        out.l2 += '\n';

        // With no_records_every = 10 this picks units 2, 12, 22; a period of 1 or 2 never gives
        // remainder 2 and picks none. The next test likewise needs a period above 5. A unit picked
        // by both has no records.
        bool no_records = shape.no_records_every > 0 && j % shape.no_records_every == 2;
        bool only_C = shape.only_C_every > 0 && j % shape.only_C_every == 5;
        // A skipped count takes no draw, so changing these periods shifts the random stream for
        // the rest of the data set.
        int nR = no_records || only_C ? 0 : rng.from_to(shape.min_records, shape.max_records);
        int nC = no_records ? 0 : rng.from_to(shape.min_records, shape.max_records);
        // b[0] is the intercept and b[1 + k] the slope of zc[k]; dc takes the fixed coefficients.
        // The covariates are rounded before use, as at level 2.
        auto record = [&](const double* b, int nZ, int nD, const double* fixed, double sd) {
            std::vector<double> zc(nZ), dc(nD);
            for (int k = 0; k < nZ; ++k) zc[k] = std::atof(num(rng.between(-1.0, 1.0)).c_str());
            for (int k = 0; k < nD; ++k) dc[k] = std::atof(num(rng.between(-1.0, 1.0)).c_str());
            double y = b[0] + sd * rng.normal();
            for (int k = 0; k < nZ; ++k) y += b[1 + k] * zc[k];
            for (int k = 0; k < nD; ++k) y += fixed[k] * dc[k];
            bool missing = rng.uniform() < shape.p_missing_l1;
            std::string line = id;
            line += ' ';
            line += missing ? kMarks[mark++ % 5] : num(y);
            for (int k = 0; k < nZ; ++k) (line += ' ') += num(zc[k]);
            for (int k = 0; k < nD; ++k) (line += ' ') += num(dc[k]);
            line += '\n';
            return line;
        };
        for (int r = 0; r < nR; ++r)
            recR[j].push_back(record(bR, nZR, nDR, t.alpha + alpR_row, std::sqrt(t.sgRR)));
        for (int r = 0; r < nC; ++r)
            recC[j].push_back(record(bC, nZC, nDC, t.alpha + alpC_row, std::sqrt(t.sgCC)));
    }
    // One record of every unit in turn, so that a unit's records are spread
    // over the file.
    auto interleave = [](const std::vector<std::vector<std::string>>& per_unit) {
        // Round r takes record r of the units that have one: units with a1 a2 and b1 give a1 b1
        // a2. The first round that finds nothing ends the text, so empty input gives an empty
        // file.
        std::string text;
        for (size_t r = 0;; ++r) {
            bool any = false;
            for (const auto& recs : per_unit)
                if (r < recs.size()) {
                    text += recs[r];
                    any = true;
                }
            if (!any) return text;
        }
    };
    out.l1r = interleave(recR);
    out.l1c = interleave(recC);
    return out;
}

std::string init_text(const ModelValues& t) {
    std::string s;
    char buf[64];
    for (int i = 0; i < d2; ++i) {
        for (int k = 0; k < d2; ++k) {
            // Ten significant digits, so a value with more is read back rounded.
            std::snprintf(buf, sizeof buf, "%s%.10g", k > 0 ? " " : "", t.v2[i * d2 + k]);
            s += buf;
        }
        s += "\n";
    }
    for (double a : t.alpha) {
        std::snprintf(buf, sizeof buf, "%.10g\n", a);
        s += buf;
    }
    std::snprintf(buf, sizeof buf, "%.10g\n%.10g\n", t.sgRR, t.sgCC);
    return s + buf;
}

void write_inputs(const std::filesystem::path& dir, const DataFiles& data,
                  const std::string& init) {
    write_file(dir / ModelProfile::file_L2, data.l2);
    write_file(dir / ModelProfile::file_L1R, data.l1r);
    write_file(dir / ModelProfile::file_L1C, data.l1c);
    write_file(dir / ModelProfile::file_init, init);
}
