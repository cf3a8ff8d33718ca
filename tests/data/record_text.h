// Small fixtures for the in-process data tests: records as tokens, written
// one per line, and the unit lists read back as vectors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reference/records.h"

using namespace mlfs;

namespace fixture {

using Tokens = std::vector<std::string>;

inline std::string num(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// A level-2 record whose covariates are tag, tag + 0.125, ...
inline Tokens l2_record(const std::string& id, const std::string& y, double tag) {
    Tokens t{id, y};
    for (int k = 0; k < nW2; ++k) t.push_back(num(tag + 0.125 * k));
    return t;
}

// A level-1 record of kind K whose z-covariates are tag, tag + 0.125, ...
// and whose d-covariates are -tag, -tag - 0.25, ...; -D[0] is the tag (every
// kind has a d-covariate, not every kind a z-covariate).
template <class K>
Tokens l1_record(const std::string& id, const std::string& y, double tag) {
    Tokens t{id, y};
    for (int k = 0; k < K::nZ; ++k) t.push_back(num(tag + 0.125 * k));
    for (int k = 0; k < K::nD; ++k) t.push_back(num(-tag - 0.25 * k));
    return t;
}

inline std::string lines(const std::vector<Tokens>& records) {
    std::string s;
    for (const auto& r : records) {
        for (const auto& t : r) s += t + " ";
        s += "\n";
    }
    return s;
}

inline std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

template <class Node>
std::vector<Node*> as_vector(Node* head) {
    std::vector<Node*> v;
    for (; head != nullptr; head = head->next) v.push_back(head);
    return v;
}

template <class Node>
std::vector<int> ids(Node* head) {
    std::vector<int> v;
    for (; head != nullptr; head = head->next) v.push_back(head->id);
    return v;
}

// The tags (first d-covariates, negated) of a level-1 list, in list order.
template <class Rec>
std::vector<double> tags(Rec* head) {
    std::vector<double> v;
    for (; head != nullptr; head = head->next) v.push_back(-head->D[0]);
    return v;
}

}  // namespace fixture
