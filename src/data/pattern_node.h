// One distinct missingness pattern of a level or kind, with the observed
// part of the current variance V, its inverse and determinant. All seven
// matrices are absent (nullptr) when nval is 0.
#pragma once

#include "matrix/matrix.h"

namespace mlfs {

struct PatternNode {
    Matrix sv;         // nval x nval: V at the observed rows and columns
    Matrix svInv;      // inverse of sv
    Matrix Vrow;       // nval x m: rows of V at the observed positions
    Matrix Vcol;       // m x nval: columns of V at the observed positions
    Matrix svInvFull;  // m x m: St svInv S, zero in the missing rows and columns
    Matrix S;          // nval x m: rows of the identity at the observed positions
    Matrix St;         // transpose of S
    double det;        // determinant of sv
    int nval;
    char* pattern;     // own copy, m + 1 bytes
    PatternNode* next; // lists are in ascending byte order of pattern
};

}  // namespace mlfs
