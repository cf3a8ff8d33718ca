// A profile description file, read at run time (by mlfs_summary) with the
// rules and messages that cmake/profiles.cmake applies when it builds a
// profile's program: one `key = value` per line, `#` starts a comment, blank
// lines are ignored.
#pragma once

#include <stdexcept>
#include <string>

#include "profile/xbeta_layout.h"

struct ProfileDescription {
    std::string name;
    int nW2 = 0, nZR = 0, nDR = 0, nZC = 0, nDC = 0;
    XbetaRLayout xbetaR_layout = XbetaRLayout::kronecker;  // `full` in a description
    std::string file_L2, file_L1R, file_L1C;              // defaults <name>L2.dat, ...
};

// A fault in a description; what() is "<file>:<line>: <what is wrong>", or
// "<file>: <what is wrong>" when no line is at fault (a missing key).
struct ProfileDescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses `text`, the content of the description `file` (the name used in
// messages). Throws ProfileDescriptionError on an unknown or repeated key, a
// missing key, a value that is not a whole number in its range, a layout
// that does not fit the dimensions, a name that is not a plain identifier,
// a file name that is not plain or that is also another file of the run.
ProfileDescription parse_profile_description(const std::string& file, const std::string& text);

// Reads and parses the description `file`.
ProfileDescription read_profile_description(const std::string& file);
