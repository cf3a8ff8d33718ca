/*
 * Simulates two-level data sets for a model whose shape is known only at run time, and writes them
 * and their parameters as text. The parameters from example_params feed simulate_general, which
 * appends unit after unit to flat arrays; the level2 and level1 views and the file writers then
 * step through those arrays with the strides given by the dimensions. Each of the two drawing
 * functions runs one generator from its seed, so the order of the draws is part of the result:
 * moving one draw changes the values after it.
 */
#include "support/general_data.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "support/rng.h"

namespace mlfs {

namespace {

// A covariance of order n: L L' with L lower, unit-ish diagonal and small
// off-diagonal entries.
std::vector<double> covariance(int n, Rng& rng, double scale) {
    // The upper triangle of L stays 0, so the sum over all k below gives L L'. Diagonal entries of
    // at least 0.6 keep S positive definite, which draw() needs for its square roots. For n = 2, L
    // = [1 0; 0.3 0.8] gives S = [1 0.3; 0.3 0.73] before scaling.
    std::vector<double> L(static_cast<size_t>(n) * n, 0.0), S(L.size(), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) L[i * n + j] = i == j ? rng.between(0.6, 1.2) : rng.between(-0.4, 0.4);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += L[i * n + k] * L[j * n + k];
            S[i * n + j] = scale * s;
        }
    return S;
}

// x ~ N(0, S) by the lower factor of S.
std::vector<double> draw(const std::vector<double>& S, int n, Rng& rng) {
    // Cholesky factorization, row by row: L[j][j] is ready before a later row divides by it. S =
    // [4 2; 2 5] gives 2, then 2 / 2 = 1, then sqrt(5 - 1) = 2.
    std::vector<double> L(static_cast<size_t>(n) * n, 0.0), x(static_cast<size_t>(n), 0.0), e(x);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = S[i * n + j];
            for (int k = 0; k < j; ++k) s -= L[i * n + k] * L[j * n + k];
            L[i * n + j] = i == j ? std::sqrt(s) : s / L[j * n + j];
        }
    for (int i = 0; i < n; ++i) e[i] = rng.normal();
    for (int i = 0; i < n; ++i)
        for (int k = 0; k <= i; ++k) x[i] += L[i * n + k] * e[k];
    return x;
}

// The leading space separates the number from the field before it; 17 significant digits let a
// double be read back exactly.
void put(std::FILE* f, double x) { std::fprintf(f, " %.17g", x); }
void put_outcome(std::FILE* f, double y) {
    if (std::isnan(y)) std::fputs(" .", f);
    else put(f, y);
}

}  // namespace

// Passes pointers into the vectors of this object, so it must stay alive, and the vectors must not
// grow, while those pointers are in use.
Level2Arrays GeneralTables::level2() const {
    return {static_cast<int>(id2.size()), id2.data(), y2.data(), w.data()};
}

// t is 0 for the kind described by dm.R and 1 for dm.C, the order that simulate_general fills.
Level1Arrays GeneralTables::level1(int t) const {
    const Kind& k = kind[t];
    return {k.n, k.id.data(), k.y.data(), k.z.data(), k.d.data()};
}

GeneralParams example_params(const RuntimeDims& dm, std::uint64_t seed) {
    Rng rng(seed);
    GeneralParams p;
    p.alpha.resize(static_cast<size_t>(dm.nalpha));
    for (double& a : p.alpha) a = rng.between(-1.0, 1.0);
    p.v2 = covariance(dm.d2, rng, 0.5);
    p.sgRR = covariance(dm.R.nY, rng, 1.0);
    p.sgCC = covariance(dm.C.nY, rng, 1.0);
    return p;
}

GeneralTables simulate_general(const RuntimeDims& dm, const GeneralParams& p, int J,
                               int max_records, double missing, std::uint64_t seed) {
    Rng rng(seed);
    GeneralTables t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RuntimeKind* kinds[2] = {&dm.R, &dm.C};
    const std::vector<double>* sig[2] = {&p.sgRR, &p.sgCC};
    for (int j = 0; j < J; ++j) {
        const int id = 10 + 3 * j;
        t.id2.push_back(id);
        std::vector<double> X2(static_cast<size_t>(dm.p2), 1.0);
        // X2[0] stays 1 as the intercept and is not stored. w thus gains p2 - 1 values per unit,
        // which has to equal the nW2 that write_general_files steps by.
        for (int c = 1; c < dm.p2; ++c) X2[c] = t.w.emplace_back(rng.normal());
        const std::vector<double> u = draw(p.v2, dm.d2, rng);
        for (int k = 0; k < dm.nY2; ++k) {
            double m = 0.0;
            for (int c = 0; c < dm.kY; ++c)
                if (dm.xbetaY_cols[c].row == k) m += X2[dm.xbetaY_cols[c].src] * p.alpha[dm.alpX2_row + c];
            // The entries of u from qRC on belong to the level-2 outcomes. With missing = 0 the
            // comparison is never true, but the uniform number is still drawn.
            t.y2.push_back(rng.uniform() < missing ? nan : m + u[dm.qRC + k]);
        }
        for (int kt = 0; kt < 2; ++kt) {
            const RuntimeKind& kd = *kinds[kt];
            // A kind without outcomes takes no draws and leaves its table empty.
            if (kd.nY == 0) continue;
            GeneralTables::Kind& out = t.kind[kt];
            std::vector<double> beta(static_cast<size_t>(kd.q), 0.0);
            for (int c = 0; c < kd.k; ++c)
                beta[kd.cols[c].row] += X2[kd.cols[c].src] * p.alpha[kd.xbeta_row + c];
            const int n = rng.from_to(1, max_records);
            const int zq = 1 + kd.nZ;
            for (int r = 0; r < n; ++r) {
                out.id.push_back(id);
                ++out.n;
                std::vector<double> zz(static_cast<size_t>(zq), 1.0);
                for (int i = 1; i < zq; ++i) zz[i] = out.z.emplace_back(rng.normal());
                std::vector<double> d(static_cast<size_t>(kd.nD));
                for (double& x : d) x = out.d.emplace_back(rng.normal());
                const std::vector<double> e = draw(*sig[kt], kd.nY, rng);
                // With r counted from 0 within the unit, this hits records 3, 7, 11; a unit with
                // fewer than four records has none.
                const bool gone = missing > 0.0 && r % 4 == 3;
                for (int k = 0; k < kd.nY; ++k) {
                    double y = e[k];
                    for (int a = 0; a < kd.nD; ++a) y += d[a] * p.alpha[kd.fixed_row + k * kd.nD + a];
                    // Coefficients lie outcome by outcome, zq to each. With nZ = 1, zq is 2 and
                    // outcome k = 1 uses beta[2] and beta[3], plus the matching entries of u after
                    // kd.block.
                    for (int i = 0; i < zq; ++i)
                        y += zz[i] * (beta[k * zq + i] + u[kd.block + k * zq + i]);
                    // For a wholly missing record || skips the uniform draw, so the stream after
                    // it differs from that of a run with missing = 0.
                    out.y.push_back(gone || rng.uniform() < missing ? nan : y);
                }
            }
        }
    }
    return t;
}

void write_general_files(const RuntimeDims& dm, const GeneralTables& t, const std::string& dir,
                         const std::string& file_L2, const std::string& file_L1R,
                         const std::string& file_L1C) {
    std::FILE* f = std::fopen((dir + "/" + file_L2).c_str(), "w");
    for (size_t j = 0; j < t.id2.size(); ++j) {
        std::fprintf(f, "%d", t.id2[j]);
        for (int k = 0; k < dm.nY2; ++k) put_outcome(f, t.y2[j * dm.nY2 + k]);
        for (int c = 0; c < dm.nW2; ++c) put(f, t.w[j * dm.nW2 + c]);
        std::fputc('\n', f);
    }
    std::fclose(f);
    const RuntimeKind* kinds[2] = {&dm.R, &dm.C};
    const std::string* names[2] = {&file_L1R, &file_L1C};
    for (int kt = 0; kt < 2; ++kt) {
        const RuntimeKind& kd = *kinds[kt];
        if (kd.nY == 0) continue;
        const GeneralTables::Kind& k = t.kind[kt];
        f = std::fopen((dir + "/" + *names[kt]).c_str(), "w");
        for (int r = 0; r < k.n; ++r) {
            std::fprintf(f, "%d", k.id[r]);
            for (int i = 0; i < kd.nY; ++i) put_outcome(f, k.y[static_cast<size_t>(r) * kd.nY + i]);
            for (int i = 0; i < kd.nZ; ++i) put(f, k.z[static_cast<size_t>(r) * kd.nZ + i]);
            for (int i = 0; i < kd.nD; ++i) put(f, k.d[static_cast<size_t>(r) * kd.nD + i]);
            std::fputc('\n', f);
        }
        std::fclose(f);
    }
}

void write_general_init(const RuntimeDims&, const GeneralParams& p, const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    // One line per array in this order, a matrix as a single row-major line.
    for (const std::vector<double>* v : {&p.v2, &p.alpha, &p.sgRR, &p.sgCC}) {
        for (double x : *v) std::fprintf(f, "%.17g ", x);
        std::fputc('\n', f);
    }
    std::fclose(f);
}

}  // namespace mlfs
