/*
 * Simulates a two-level data set from a constant seed and writes it out as input files. Each unit
 * gets its level-2 record and random effects first, then its kind-R and kind-C records, which are
 * built from those effects and kept per unit until interleave merges them. Values become text
 * tokens at once, so a test can alter a token before write_data_set joins the records into lines.
 * One counter picks the missing mark across the three record kinds, and is_missing_mark compares
 * with the same table.
 */
#include "data_set.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "profile/model_profile.h"
#include "support/files.h"
#include "support/rng.h"

using namespace mlfs;

namespace {

// Keeps six decimals, so the files hold rounded covariates while the outcomes are computed from
// the unrounded ones.
std::string num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", x);
    return buf;
}

const char* const kMarks[] = {"NA", ".", "?", "*", "-"};

std::string join_records(const std::vector<Tokens>& records) {
    std::string text;
    for (const auto& rec : records) {
        for (size_t i = 0; i < rec.size(); ++i) {
            if (i > 0) text += ' ';
            text += rec[i];
        }
        text += '\n';
    }
    return text;
}

// Appends the records of all units to `out`, taking one record from every
// unit in turn, so that a unit's records are spread over the file.
void interleave(const std::vector<std::vector<Tokens>>& per_unit, std::vector<Tokens>& out) {
    // A unit with fewer records drops out of later rounds, and the first round that adds nothing
    // ends the loop. Units with 2, 0 and 1 records give first, third, first.
    for (size_t r = 0;; ++r) {
        bool any = false;
        for (const auto& recs : per_unit)
            if (r < recs.size()) {
                out.push_back(recs[r]);
                any = true;
            }
        if (!any) break;
    }
}

}  // namespace

DataSet make_data_set(int units) {
    // All random values come from this one stream, so adding, removing or moving a draw changes
    // every value after it.
    Rng rng(20240611);
    DataSet data;
    std::vector<std::vector<Tokens>> perR(units), perC(units);
    int marks = 0;
    for (int j = 0; j < units; ++j) {
        std::string id = std::to_string(101 + j);
        std::vector<double> w(nW2);
        for (double& x : w) x = rng.between(-1.0, 1.0);
        const double w1 = nW2 > 0 ? w[0] : 0.0;
        double uR[qR], uC[qC];
        for (double& x : uR) x = rng.normal();
        for (double& x : uC) x = rng.normal();
        // Drawn even when a mark replaces it below, so that a missing outcome does not shift the
        // random stream.
        double y2 = 1.0 + 0.5 * w1 + rng.normal();
        Tokens l2{id, j % 9 == 4 ? kMarks[marks++ % 5] : num(y2)};
        for (double x : w) l2.push_back(num(x));
        data.l2.push_back(l2);

        double bR[qR], bC[qC];
        bR[0] = 1.0 + 0.5 * w1 + uR[0];
        for (int r = 1; r < qR; ++r) bR[r] = -0.5 + uR[r];
        for (int r = 0; r < qC; ++r) bC[r] = 0.5 - 0.2 * r + uC[r];

        int nR = j == 5 ? 0 : 4 + j % 3;
        int nC = j == 5 ? 0 : 5 + j % 3;
        for (int r = 0; r < nR; ++r) {
            std::vector<double> z(nZR), d(nDR);
            for (double& x : z) x = rng.between(-1.0, 1.0);
            for (double& x : d) x = rng.between(-1.0, 1.0);
            double y = bR[0];
            // Element 0 is the intercept and the slopes start at 1, so qR must be at least 1 +
            // nZR.
            for (int k = 0; k < nZR; ++k) y += bR[1 + k] * z[k];
            for (int k = 0; k < nDR; ++k) y += (0.3 + 0.1 * k) * d[k];
            y += 0.5 * rng.normal();
            Tokens rec{id, (j + r) % 11 == 3 ? kMarks[marks++ % 5] : num(y)};
            for (double x : z) rec.push_back(num(x));
            for (double x : d) rec.push_back(num(x));
            perR[j].push_back(rec);
        }
        for (int r = 0; r < nC; ++r) {
            std::vector<double> z(nZC), d(nDC);
            for (double& x : z) x = rng.between(-1.0, 1.0);
            for (double& x : d) x = rng.between(-1.0, 1.0);
            double y = bC[0];
            for (int k = 0; k < nZC; ++k) y += bC[1 + k] * z[k];
            for (int k = 0; k < nDC; ++k) y += (0.2 - 0.05 * k) * d[k];
            y += 0.5 * rng.normal();
            // For j = 1 the sum 3 + r reaches 5 at r = 2, so the third kind-C record of unit 102
            // is missing.
            bool missing = j == 6 || (3 * j + r) % 13 == 5;
            Tokens rec{id, missing ? kMarks[marks++ % 5] : num(y)};
            for (double x : z) rec.push_back(num(x));
            for (double x : d) rec.push_back(num(x));
            perC[j].push_back(rec);
        }
    }
    interleave(perR, data.l1r);
    interleave(perC, data.l1c);

    for (int i = 0; i < d2; ++i) {
        for (int k = 0; k < d2; ++k) data.init += (i == k ? "1 " : "0 ");
        data.init += '\n';
    }
    for (int k = 0; k < nalpha; ++k) data.init += "0\n";
    data.init += "1\n1\n";
    return data;
}

void write_data_set(const DataSet& data, const std::filesystem::path& dir) {
    write_file(dir / ModelProfile::file_L2, join_records(data.l2));
    write_file(dir / ModelProfile::file_L1R, join_records(data.l1r));
    write_file(dir / ModelProfile::file_L1C, join_records(data.l1c));
    write_file(dir / ModelProfile::file_init, data.init);
}

// Compares whole tokens, so "-" is a mark but "-1.5" is not.
bool is_missing_mark(const std::string& token) {
    for (const char* m : kMarks)
        if (token == m) return true;
    return false;
}

std::vector<std::string> run_output_files() {
    return {ModelProfile::file_out,  ModelProfile::file_alp, ModelProfile::file_sgRR,
            ModelProfile::file_sgCC, ModelProfile::file_v2,  ModelProfile::file_S2I,
            ModelProfile::file_itr};
}

std::vector<std::string> result_files() { return {"l2res.out", "l1Rres.out", "l1Cres.out"}; }
