#include "data/patterns.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "matrix/ops.h"

namespace {

template <class Node>
bool pattern_less(const Node* a, const Node* b) {
    return std::strcmp(a->pattern, b->pattern) < 0;  // strcmp compares unsigned bytes
}

// Stable sort of a singly linked list by pattern; equal patterns keep their
// order, as with pairwise exchanges of neighbours.
template <class Node>
Node* sort_list(Node* head, std::vector<Node*>& work) {
    work.clear();
    for (Node* n = head; n != nullptr; n = n->next) work.push_back(n);
    std::stable_sort(work.begin(), work.end(), pattern_less<Node>);
    for (size_t i = 0; i + 1 < work.size(); ++i) work[i]->next = work[i + 1];
    if (work.empty()) return nullptr;
    work.back()->next = nullptr;
    return work.front();
}

template <class K>
void setup_record(L1Unit<K>* rec, const double* Xbeta) {
    if (rec->nval <= 0) return;
    select_observed(rec->y, rec->yo, rec->pattern, 'r', 0, 1);
    select_observed(rec->Z, rec->Zo, rec->pattern, 'r', 0, K::q);
    mat_transpose(rec->Zo, rec->Zot, rec->nval, K::q);
    select_observed(rec->D, rec->Do, rec->pattern, 'r', 0, K::p);
    mat_mult(rec->Zo, Xbeta, rec->ZXo, rec->nval, K::q, K::k);
}

}  // namespace

L2Unit* sort_by_pattern(L2Unit* head) {
    std::vector<L2Unit*> units;
    head = sort_list(head, units);
    std::vector<L1UnitR*> recsR;
    for (L2Unit* u = head; u != nullptr; u = u->next)
        if (u->headR != nullptr) u->headR = sort_list(u->headR, recsR);
    std::vector<L1UnitC*> recsC;
    for (L2Unit* u = head; u != nullptr; u = u->next) u->headC = sort_list(u->headC, recsC);
    return head;
}

void setup_observed(L2Unit* head) {
    for (L2Unit* u = head; u != nullptr; u = u->next) {
        if (u->nval > 0) {
            select_observed(u->Y2, u->Y2o, u->pattern, 'r', 0, 1);
            select_observed(u->X2, u->X2o, u->pattern, 'r', 0, p2);
        }
        for (L1UnitR* r = u->headR; r != nullptr; r = r->next) setup_record(r, u->XbetaR);
        for (L1UnitC* c = u->headC; c != nullptr; c = c->next) setup_record(c, u->XbetaC);
    }
}

void select_observed(const double* source, double* destination, const char* pattern, char mode,
                     int rows, int cols) {
    int idx[64];
    int a = 0;
    for (int j = 0; pattern[j] != '\0' && a < 64; ++j)
        if (pattern[j] == '0') idx[a++] = j;
    if (mode == 'r') {
        for (int i = 0; i < a; ++i)
            for (int j = 0; j < cols; ++j) destination[i * cols + j] = source[idx[i] * cols + j];
    } else if (mode == 'c') {
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < a; ++k) destination[r * a + k] = source[r * cols + idx[k]];
    } else {
        for (int i = 0; i < a; ++i)
            for (int k = 0; k < a; ++k) destination[i * a + k] = source[idx[i] * cols + idx[k]];
    }
}

void mat_identity(double* block, int m) {
    mat_zero(block, m, m);
    for (int i = 0; i < m; ++i) block[i * m + i] = 1.0;
}
