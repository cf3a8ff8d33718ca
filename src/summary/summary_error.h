// The one way the summary fails: a message for the user that names the file
// or argument at fault. main prints it and ends with exit status 1.
#pragma once

#include <stdexcept>

namespace mlfs {

struct SummaryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace mlfs
