/*
 * Turns finished sums into estimates: averages for the covariances, solved normal equations for
 * alpha, and an inverse for S2. The two solving steps go through invert_or_report, where the fatal
 * argument decides between ending with a matrix dump and returning false to the caller.
 */
#include "update/new_estimates.h"

#include <cstdio>
#include <vector>

#include "matrix/cholesky.h"
#include "matrix/fault.h"
#include "matrix/ops.h"

namespace mlfs {

namespace {

// The name of a matrix in the line of its dump.
const char* dump_label(FaultMatrix which) {
    switch (which) {
        case FaultMatrix::v2: return "v2 in update_par()";
        case FaultMatrix::v211: return "v211 in update_par()";
        case FaultMatrix::sgRR: return "sgRR in update_par()";
        case FaultMatrix::sgCC: return "sgCC in update_par()";
        case FaultMatrix::DD_R: return "DD in estimate_alpR()";
        case FaultMatrix::DD_C: return "DD in estimate_alpC()";
        case FaultMatrix::XX: return "XX in estimate_alp2()";
        case FaultMatrix::S2: return "S2 in estimate_S2I()";
        case FaultMatrix::none: break;
    }
    return "";
}

}  // namespace

bool invert_or_report(const double* A, double* Ainv, int n, FaultMatrix which, bool fatal) {
    // The quiet path asks for no diagnostic lines; pd_inverse returns 0 when the matrix is not
    // positive definite.
    if (!fatal) return pd_inverse(A, Ainv, n) != 0;
    std::string lines;
    if (pd_inverse(A, Ainv, n, &lines) == 0)
        fail_matrix(which, lines + "\nMatrix, " + dump_label(which) + ", Not Positive Definite!!!\n");
    return true;
}

bool solve_alpha_block(const double* DD, const double* DY, int p, Matrix alpha, Matrix oldalpha,
                       int first_row, FaultMatrix which, bool fatal) {
    std::vector<double> DDI(static_cast<size_t>(p) * p);
    if (!invert_or_report(DD, DDI.data(), p, which, fatal)) return false;
    // The solution is an increment, not the new value: DY is built from residuals at the old
    // estimates, so oldalpha is added afterwards. An old value of 2.0 with an increment of 0.5
    // gives 2.5.
    mat_mult(DDI.data(), DY, alpha[first_row], p, p, 1);
    mat_add_to(oldalpha[first_row], alpha[first_row], p, 1);
    return true;
}

void average_covariances(const Dims& dm, Matrix v2, Matrix sgRR, Matrix sgCC, int J, int NR,
                         int NC) {
    // A count of 0 gives an infinite factor, which turns zero sums into NaN, so a matrix with
    // elements needs a nonzero count.
    double rJ = 1.0 / J;
    double rR = 1.0 / NR;
    double rC = 1.0 / NC;
    mat_scale(rJ, v2[0], dm.d2, dm.d2);
    mat_scale(rR, sgRR[0], dm.R.nY, dm.R.nY);
    mat_scale(rC, sgCC[0], dm.C.nY, dm.C.nY);
}

bool mirror_and_invert_S2(int npar, Matrix S2, Matrix S2I, bool fatal) {
    // Must come before the inversion, since the pass filled only the lower triangle.
    for (int i = 0; i < npar; ++i)
        for (int k = 0; k < i; ++k) S2[k][i] = S2[i][k];
    return invert_or_report(S2[0], S2I[0], npar, FaultMatrix::S2, fatal);
}

}  // namespace mlfs
