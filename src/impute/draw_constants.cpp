/*
 * Turns a covariance matrix into the conditional normals that the draws read, one set per mask of
 * observed outcomes. The scan of the store marks which masks occur, and the forming step fills
 * tables indexed by mask for those alone, so an entry may be read only where its present flag is
 * set. Both levels share the same algebra: cut out blocks, invert the observed block, regress on
 * it and factor what variance remains. The helpers report a failed inversion or factorisation as
 * false, which becomes a numeric fault naming the covariance.
 */
#include "impute/draw_constants.h"

#include "matrix/fault.h"
#include "matrix/quiet_cholesky.h"

namespace mlfs {

namespace {

// S (nr x nc) = the rows `r` and columns `c` of the n x n matrix V.
std::vector<double> sub(const std::vector<double>& V, int n, const int* r, int nr, const int* c,
                        int nc) {
    std::vector<double> S(static_cast<size_t>(nr) * nc);
    // With n = 3, r = {0, 2} and c = {1}, this picks V[1] and V[7].
    for (int i = 0; i < nr; ++i)
        for (int j = 0; j < nc; ++j) S[i * nc + j] = V[r[i] * n + c[j]];
    return S;
}

// C (m x p) = A (m x n) B (n x p), each element summed over n from 0.0.
std::vector<double> mult(const std::vector<double>& A, const std::vector<double>& B, int m, int n,
                         int p) {
    std::vector<double> C(static_cast<size_t>(m) * p);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < p; ++j) {
            // With n = 0 the sum stays 0.0, so conditioning on nothing subtracts a zero matrix and
            // leaves the covariance as it was.
            double s = 0.0;
            for (int k = 0; k < n; ++k) s = s + A[i * n + k] * B[k * p + j];
            C[i * p + j] = s;
        }
    return C;
}

// A - B, elementwise.
std::vector<double> minus(const std::vector<double>& A, const std::vector<double>& B) {
    std::vector<double> C(A.size());
    for (size_t i = 0; i < A.size(); ++i) C[i] = A[i] - B[i];
    return C;
}

// False when A cannot be inverted; a negative return of the routine means success. An empty matrix
// succeeds, so a mask with nothing observed goes through the same path.
bool inverse(const std::vector<double>& A, int n, std::vector<double>& Ainv) {
    Ainv.assign(static_cast<size_t>(n) * n, 0.0);
    return n == 0 || quiet_pd_inverse(A.data(), Ainv.data(), n) < 0;
}

// The same convention for the Cholesky factor: with nothing missing, L is empty and the result is
// true.
bool factor(const std::vector<double>& A, int n, std::vector<double>& L) {
    L.assign(static_cast<size_t>(n) * n, 0.0);
    return n == 0 || quiet_cholesky(A.data(), L.data(), n) < 0;
}

// The conditional normal of the positions `m` of N(0, V) given the
// positions `k`: G = V_mk V_kk^-1 and the factor of V_mm - G V_km.
bool conditional(const std::vector<double>& V, int n, const int* k, int nk, const int* m, int nm,
                 std::vector<double>& G, std::vector<double>& Lm) {
    std::vector<double> VkkI;
    if (!inverse(sub(V, n, k, nk, k, nk), nk, VkkI)) return false;
    G = mult(sub(V, n, m, nm, k, nk), VkkI, nm, nk, nk);
    // The transposed block V_km is cut from V directly, so V must be symmetric. For V = (4, 2; 2,
    // 3) with position 0 known and 1 missing, G = 2/4 = 0.5, C = 3 - 0.5 * 2 = 2 and Lm = sqrt(2).
    const std::vector<double> C = minus(sub(V, n, m, nm, m, nm), mult(G, sub(V, n, k, nk, m, nm), nm, nk, nm));
    return factor(C, nm, Lm);
}

// Fails (numeric) naming the covariance that is not positive definite.
[[noreturn]] void not_positive_definite(const std::string& what) {
    fail(FaultKind::numeric, what + " is not positive definite");
}

void level2(const Dims& dm, const std::vector<double>& v2, unsigned mask, Level2Draw& L) {
    const int qRC = dm.qRC, d2 = dm.d2;
    L.present = true;
    L.s = split_outcomes(mask, dm.nY2);
    const int no = L.s.no;
    // The positions in u of b, of the observed and of the missing e2, and
    // of what the missing ones are drawn given: (b, e2_o).
    std::vector<int> b(static_cast<size_t>(qRC)), known(static_cast<size_t>(qRC + no));
    // The arrays limit the observed and the missing outcomes to 8 each.
    int o[8], m[8];
    for (int i = 0; i < qRC; ++i) b[i] = known[i] = i;
    // Outcomes follow the qRC coefficients in u. With qRC = 3, outcomes 0 and 2 observed and 1
    // missing, o = {3, 5}, m = {4} and known = {0, 1, 2, 3, 5}.
    for (int a = 0; a < no; ++a) o[a] = known[qRC + a] = qRC + L.s.o[a];
    for (int a = 0; a < L.s.nm; ++a) m[a] = qRC + L.s.m[a];
    std::vector<double> VooI;
    if (!inverse(sub(v2, d2, o, no, o, no), no, VooI))
        not_positive_definite("the covariance of the observed level-2 outcomes");
    const std::vector<double> H = mult(sub(v2, d2, b.data(), qRC, o, no), VooI, qRC, no, no);
    // The variance of b left once e2_o is known; with none observed it is the whole block of b.
    const std::vector<double> Om11 =
        minus(sub(v2, d2, b.data(), qRC, b.data(), qRC), mult(H, sub(v2, d2, o, no, b.data(), qRC), qRC, no, qRC));
    if (!inverse(Om11, qRC, L.Om11I))
        not_positive_definite("the covariance of the unit coefficients given the level-2 outcomes");
    L.F = mult(L.Om11I, H, qRC, qRC, no);
    if (!conditional(v2, d2, known.data(), qRC + no, m, L.s.nm, L.G, L.Lm))
        not_positive_definite("the covariance of the missing level-2 outcomes given the others");
}

// Returns false instead of failing because only the caller knows which kind's covariance to name.
// L is then partly filled, with present already true.
bool level1(const std::vector<double>& Sig, int nY, unsigned mask, Level1Draw& L) {
    L.present = true;
    L.s = split_outcomes(mask, nY);
    if (!inverse(sub(Sig, nY, L.s.o, L.s.no, L.s.o, L.s.no), L.s.no, L.A)) return false;
    return conditional(Sig, nY, L.s.o, L.s.no, L.s.m, L.s.nm, L.K, L.Lm);
}

}  // namespace

PresentPatterns present_patterns(const Dims& dm, const UnitStore& store) {
    const int nY[2] = {dm.R.nY, dm.C.nY};
    // One flag per possible mask: 3 outcomes give 8 flags, and 0 outcomes give one, for mask 0.
    std::vector<bool> seen2(static_cast<size_t>(1) << dm.nY2, false), seen[2];
    for (int t = 0; t < 2; ++t) seen[t].assign(static_cast<size_t>(1) << nY[t], false);
    for (size_t u = 0; u < store.units.size(); ++u) {
        const UnitData& unit = store.units[u];
        seen2[unit_mask(dm, store, u)] = true;
        for (int t = 0; t < 2; ++t) {
            const int first = t == 0 ? unit.firstR : unit.firstC;
            const int n = t == 0 ? unit.n1R : unit.n1C;
            for (int r = 0; r < n; ++r)
                seen[t][record_mask(dm, store, t, static_cast<size_t>(first) + r, unit, r)] = true;
        }
    }
    PresentPatterns p;
    // Scanning the flags upward yields each mask once and in increasing order.
    for (unsigned m = 0; m < seen2.size(); ++m)
        if (seen2[m]) p.L2.push_back(m);
    for (int t = 0; t < 2; ++t)
        for (unsigned m = 0; m < seen[t].size(); ++m)
            if (seen[t][m]) p.L1[t].push_back(m);
    return p;
}

void form_draw_constants(const Dims& dm, const PresentPatterns& present,
                                const ModelValues& par, DrawConstants& dc) {
    dc.par = par;
    const int nY[2] = {dm.R.nY, dm.C.nY};
    // Every entry is reset, so dc can be reused after a parameter draw that failed halfway without
    // keeping matrices of the earlier parameters.
    dc.L2.assign(static_cast<size_t>(1) << dm.nY2, Level2Draw{});
    for (int t = 0; t < 2; ++t) dc.L1[t].assign(static_cast<size_t>(1) << nY[t], Level1Draw{});
    for (unsigned m2 : present.L2) level2(dm, par.v2, m2, dc.L2[m2]);
    for (int t = 0; t < 2; ++t)
        for (unsigned mask : present.L1[t])
            if (!level1(par.sig[t], nY[t], mask, dc.L1[t][mask]))
                not_positive_definite(t == 0 ? "sgRR" : "sgCC");
}

}  // namespace mlfs
