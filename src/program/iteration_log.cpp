/*
 * Prints the estimates of a fit as text. print_values is the labelled block that the pass output
 * and the final summary share; write_report sends the summary to the console and the report file,
 * then writes each quantity without a label to its own file. No state is kept between calls.
 */
#include "program/iteration_log.h"

#include <cstdio>

#include "data/unit_store.h"
#include "matrix/ops.h"

namespace mlfs {

namespace {

// mat_fprint gets a pointer to row 0 and the two sizes, so a matrix must have its rows one after
// the other in memory. alpha goes out as a column of nalpha rows.
void print_values(const Dims& dm, std::FILE* out, Matrix sgRR, Matrix sgCC, Matrix v2,
                  Matrix alpha) {
    const int d2 = dm.d2, nalpha = dm.nalpha;
    std::fprintf(out, "alpha \n");
    mat_fprint(out, alpha[0], nalpha, 1);
    std::fprintf(out, "sgRR\n");
    mat_fprint(out, sgRR[0], dm.R.nY, dm.R.nY);
    // Without kind C outcomes the heading is left out along with the matrix.
    if (dm.C.nY > 0) {
        std::fprintf(out, "sgCC\n");
        mat_fprint(out, sgCC[0], dm.C.nY, dm.C.nY);
    }
    std::fprintf(out, "v2\n");
    mat_fprint(out, v2[0], d2, d2);
}

void print_summary(const Dims& dm, std::FILE* out, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha,
                   double logl, double newlogl, double diff, double Dpar, const UnitCounts& c,
                   int iter) {
    std::fprintf(out,
                 "\nIter. #%d: NR=%d, NC=%d, J=%d, n1Rval=%d, n1Cval=%d, n2val=%d, maxn1R=%d, "
                 "maxn1C=%d\n",
                 iter, c.NR, c.NC, c.J, c.n1Rval, c.n1Cval, c.n2val, c.maxn1R, c.maxn1C);
    std::fprintf(out, "===========================================================================\n");
    std::fprintf(out, "\nnewlogl: %f, logl: %f, newlogl-logl: %5.10f, Dpar: %5.10f\n", newlogl,
                 logl, diff, Dpar);
    print_values(dm, out, sgRR, sgCC, v2, alpha);
}

}  // namespace

// The difference is the gain over logl: newlogl = -1234.5 and logl = -1236 print 1.5000000000.
void print_iteration(const Dims& dm, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha, double logl,
                     double newlogl, double Dpar, int iter) {
    std::printf("\nIter. # %d\n======================\n", iter);
    std::printf("\nnewlogl: %f, logl: %5.10f, newlogl-logl: %5.10f, Dpar: %5.10f\n", newlogl, logl,
                newlogl - logl, Dpar);
    print_values(dm, stdout, sgRR, sgCC, v2, alpha);
}

void write_report(const Dims& dm, Matrix sgRR, Matrix sgCC, Matrix v2, Matrix alpha, Matrix S2I, double logl,
                  double newlogl, double Dpar, const UnitCounts& counts, int iter,
                  OutputFiles& files) {
    const int d2 = dm.d2, nalpha = dm.nalpha, npar = dm.npar;
    // Taken once, so console and report show the same difference.
    double diff = newlogl - logl;
    print_summary(dm, stdout, sgRR, sgCC, v2, alpha, logl, newlogl, diff, Dpar, counts, iter);
    print_summary(dm, files.report.get(), sgRR, sgCC, v2, alpha, logl, newlogl, diff, Dpar, counts, iter);
    // S2I goes to the report only; the console summary ends with v2.
    std::fprintf(files.report.get(), "S2I=(sum_j Sj*Sj^T)^{-1} by approximate Fisher Scoring\n");
    mat_fprint(files.report.get(), S2I[0], npar, npar);
    mat_fprint(files.alp.get(), alpha[0], nalpha, 1);
    mat_fprint(files.sgRR.get(), sgRR[0], dm.R.nY, dm.R.nY);
    // files.sgCC is used only when kind C has outcomes, the same condition as in print_values.
    if (dm.C.nY > 0) mat_fprint(files.sgCC.get(), sgCC[0], dm.C.nY, dm.C.nY);
    mat_fprint(files.v2.get(), v2[0], d2, d2);
    mat_fprint(files.S2I.get(), S2I[0], npar, npar);
    std::fprintf(files.itr.get(), "%d\n", iter);
}

}  // namespace mlfs
