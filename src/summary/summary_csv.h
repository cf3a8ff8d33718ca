// The rows of the summary as a CSV file that R's read.csv and pandas'
// read_csv read without options.
#pragma once

#include <string>
#include <vector>

#include "summary/parameter_rows.h"

namespace mlfs {

// Header "name,block,estimate,se,z,lower,upper", then one line per row.
// Fields with a comma, quote or line end are quoted (quotes doubled);
// numbers are written in the shortest form that reads back to the same
// double; a missing number is NA.
std::string format_csv(const std::vector<ParamRow>& rows);

// Writes `text` to `name` through a temporary file in the same folder that
// is renamed only when complete, so that a failed run leaves no partial
// file; a link is followed to the file it names, and a name that is not a
// regular file (a FIFO, a device) is written directly. Throws SummaryError
// naming `name` on failure.
void write_file_atomically(const std::string& name, const std::string& text);

}  // namespace mlfs
