// A fatal inversion that fails names its matrix twice: in the last line of
// its dump, whose bytes the programs print, and in the fault's matrix, by
// which the C interface says what a first pass's failure means.
#include <gtest/gtest.h>

#include <string>

#include "matrix/fault.h"
#include "update/new_estimates.h"

using namespace mlfs;

namespace {

TEST(InvertOrReport, TheFaultNamesItsMatrix) {
    const struct {
        FaultMatrix which;
        const char* label;
    } cases[] = {
        {FaultMatrix::v2, "v2 in update_par()"},      {FaultMatrix::v211, "v211 in update_par()"},
        {FaultMatrix::sgRR, "sgRR in update_par()"},  {FaultMatrix::sgCC, "sgCC in update_par()"},
        {FaultMatrix::DD_R, "DD in estimate_alpR()"}, {FaultMatrix::DD_C, "DD in estimate_alpC()"},
        {FaultMatrix::XX, "XX in estimate_alp2()"},   {FaultMatrix::S2, "S2 in estimate_S2I()"},
    };
    const double indefinite[] = {1, 2, 2, 1};
    const std::string lines =
        "\nRow i = 1 causes singularity with L(i,i)=-3.000000, x(i,i)=1.000000 in chol()!\n"
        "\n L(i,j=0)=2.000000\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        double inv[4] = {};
        try {
            invert_or_report(indefinite, inv, 2, c.which);
            ADD_FAILURE() << "no fault";
        } catch (const Fault& f) {
            EXPECT_EQ(f.kind, FaultKind::numeric);
            EXPECT_EQ(f.matrix, c.which);
            EXPECT_EQ(f.message, lines + "\nMatrix, " + c.label + ", Not Positive Definite!!!\n");
            EXPECT_STREQ(f.what(), f.message.c_str());
        }
        // Not fatal: a plain answer.
        EXPECT_FALSE(invert_or_report(indefinite, inv, 2, c.which, false));
    }
}

}  // namespace
