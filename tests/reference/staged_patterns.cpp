/*
 * Prepares staged units and records for a pass: sorts the lists by pattern, extracts the observed
 * parts and builds the lists of distinct patterns. Sorting changes only next links and list heads;
 * the nodes stay where they are. setup_observed reads XbetaR, XbetaC and Xbeta2 from the units, so
 * these have to be filled first, and the list builders walk units and records in the order the
 * links then have.
 */
#include "reference/staged_patterns.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/pattern_lists.h"
#include "data/patterns.h"
#include "matrix/ops.h"

using namespace mlfs;

namespace {

template <class Node>
bool pattern_less(const Node* a, const Node* b) {
    return std::strcmp(a->pattern, b->pattern) < 0;  // strcmp compares unsigned bytes
}

// Stable sort of a singly linked list by pattern; equal patterns keep their
// order, as with pairwise exchanges of neighbours.
template <class Node>
Node* sort_list(Node* head, std::vector<Node*>& work) {
    // The work vector is handed in so that its storage serves one list after another.
    work.clear();
    for (Node* n = head; n != nullptr; n = n->next) work.push_back(n);
    std::stable_sort(work.begin(), work.end(), pattern_less<Node>);
    for (size_t i = 0; i + 1 < work.size(); ++i) work[i]->next = work[i + 1];
    if (work.empty()) return nullptr;
    // The last node may have stood mid-list; its old link could make the list loop.
    work.back()->next = nullptr;
    return work.front();
}

template <class K>
void setup_record(L1Unit<K>* rec, const double* Xbeta) {
    // Without an observed value the observed parts are left untouched, so nval must be checked
    // before they are read.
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
            // The level-2 outcome's rows of Xbeta2, at its own columns.
            select_observed(u->Xbeta2 + qRC * k2 + kR + kC, u->X2o, u->pattern, 'r', 0, kY);
        }
        // Records are set up even when the unit's own level-2 outcome is unobserved.
        for (L1UnitR* r = u->headR; r != nullptr; r = r->next) setup_record(r, u->XbetaR);
        for (L1UnitC* c = u->headC; c != nullptr; c = c->next) setup_record(c, u->XbetaC);
    }
}

PatternNode* build_L2_svlist(L2Unit* head) {
    PatternNode* list = nullptr;
    for (L2Unit* u = head; u != nullptr; u = u->next)
        list = add_sv_node(list, u->patNode, u->pattern, nY2, u->nval);
    return list;
}

void build_L1_svlists(L2Unit* head, PatternNode*& listR, PatternNode*& listC) {
    listR = nullptr;
    listC = nullptr;
    for (L2Unit* u = head; u != nullptr; u = u->next) {
        // listR is carried from unit to unit, so one list covers the records of all units.
        for (L1UnitR* r = u->headR; r != nullptr; r = r->next)
            listR = add_sv_node(listR, r->patNode, r->pattern, nYR, r->nval);
        for (L1UnitC* c = u->headC; c != nullptr; c = c->next)
            listC = add_sv_node(listC, c->patNode, c->pattern, nYC, c->nval);
    }
}

