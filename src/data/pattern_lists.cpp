/*
 * Keeps sorted lists of missingness patterns, each node with the inverse and determinant of the
 * part of V that its pattern observes. build_svlists finds the patterns that occur, and
 * add_sv_node allocates their matrices and fills S and St, which depend on the pattern alone. The
 * other matrices and det mean nothing until update_sv has run, and it must run again whenever V
 * changes.
 */
#include "data/pattern_lists.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "data/patterns.h"
#include "matrix/cholesky.h"
#include "matrix/fault.h"
#include "matrix/ops.h"

namespace mlfs {

// Stops at the first node not below pattern, which is either the match or the node to insert
// before. The pattern must end in a null byte, and a must equal its number of observed positions,
// since a sizes the matrices. A new node can become the head, so the caller must store the
// returned pointer.
PatternNode* add_sv_node(PatternNode* list, PatternNode*& patNode, const char* pattern, int m,
                         int a) {
    PatternNode* prev = nullptr;
    PatternNode* cur = list;
    while (cur != nullptr && std::strcmp(cur->pattern, pattern) < 0) {
        prev = cur;
        cur = cur->next;
    }
    if (cur != nullptr && std::strcmp(cur->pattern, pattern) == 0) {
        patNode = cur;
        return list;
    }
    // The braces zero the node, so its matrices stay null when a is 0.
    auto* node = new PatternNode{};
    node->pattern = new char[m + 1];
    std::memcpy(node->pattern, pattern, static_cast<size_t>(m));
    node->pattern[m] = '\0';
    node->det = 0.0;
    node->nval = a;
    if (a > 0) {
        node->sv = alloc_mem(a, a);
        node->Vrow = alloc_mem(a, m);
        node->Vcol = alloc_mem(m, a);
        node->svInv = alloc_mem(a, a);
        node->svInvFull = alloc_mem(m, m);
        node->S = alloc_mem(a, m);
        node->St = alloc_mem(m, a);
        Matrix identity = alloc_mem(m, m);
        mat_identity(identity[0], m);
        // S picks the observed rows of the identity: pattern "010" gives the rows 1 0 0 and 0 0 1.
        select_observed(identity[0], node->S[0], node->pattern, 'r', 0, m);
        mat_transpose(node->S[0], node->St[0], a, m);
        free_mem(identity);
    }
    node->next = cur;
    if (prev == nullptr) list = node; else prev->next = node;
    patNode = node;
    return list;
}

void build_svlists(const UnitStore& store, PatternNode*& listL2, PatternNode*& listR,
                   PatternNode*& listC) {
    // The old heads are overwritten, not freed, so earlier lists must be released before a second
    // call.
    listL2 = listR = listC = nullptr;
    bool seen[3][2] = {};  // [level 2, R, C][observed, missing]
    for (const UnitData& u : store.units) {
        seen[0][u.nval == 1 ? 0 : 1] = true;
        if (u.n1Rval > 0) seen[1][0] = true;
        if (u.n1R > u.n1Rval) seen[1][1] = true;
        if (u.n1Cval > 0) seen[2][0] = true;
        if (u.n1C > u.n1Cval) seen[2][1] = true;
    }
    PatternNode** lists[3] = {&listL2, &listR, &listC};
    for (int l = 0; l < 3; ++l) {
        PatternNode* node = nullptr;
        if (seen[l][0]) *lists[l] = add_sv_node(*lists[l], node, "0", 1, 1);
        if (seen[l][1]) *lists[l] = add_sv_node(*lists[l], node, "1", 1, 0);
    }
}

void update_sv(PatternNode* list, const double* V, int m) {
    for (PatternNode* cur = list; cur != nullptr; cur = cur->next) {
        int a = cur->nval;
        if (a <= 0) continue;
        select_observed(V, cur->sv[0], cur->pattern, 'b', m, m);
        select_observed(V, cur->Vrow[0], cur->pattern, 'r', m, m);
        select_observed(V, cur->Vcol[0], cur->pattern, 'c', m, m);
        std::string lines;
        // A result of 0.0 is taken as failure; the text gathered in lines then precedes the
        // message.
        cur->det = pd_inverse_det(cur->sv[0], cur->svInv[0], a, &lines);
        if (cur->det == 0.0)
            fail(FaultKind::numeric,
                 lines + "\nMatrix, cur->sv in update_sv(), Not Positive Definite!!!\n");
        // Spreads the small inverse back over m x m. With pattern "10" and sv = 4, svInvFull is 0
        // except for 0.25 at the second diagonal place.
        mat_mult3(cur->St[0], cur->svInv[0], cur->S[0], cur->svInvFull[0], m, a, a, m);
    }
}

void release_sv_list(PatternNode* list) {
    while (list != nullptr) {
        PatternNode* next = list->next;
        for (Matrix m : {list->sv, list->svInv, list->Vrow, list->Vcol, list->svInvFull, list->S,
                         list->St})
            free_mem(m);
        delete[] list->pattern;
        delete list;
        list = next;
    }
}

}  // namespace mlfs
