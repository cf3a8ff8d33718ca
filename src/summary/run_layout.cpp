#include "summary/run_layout.h"

// (Built by appending: GCC 12 warns falsely on "literal" + std::to_string.)
std::string coefficient_name(const char* kind, int r) {
    std::string name = kind;
    if (r == 0) return name + " intercept";
    name += " slope z";
    name += std::to_string(r);
    return name;
}

std::string level2_term(int c) {
    if (c == 0) return "1";
    std::string term = "w";
    term += std::to_string(c);
    return term;
}
