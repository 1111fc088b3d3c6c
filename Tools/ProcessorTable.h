// The page as a table, one row per processor and its fields as columns, laid out as `lscpu -e`
// lays out its own: a header of upper-case names, columns padded to their widest cell, "-"
// where a field could not be read.
#pragma once

#include <ostream>

#include "Tools/PageFields.h"

namespace zorvane::tool {

void WriteProcessorTable(std::ostream& out, const PageFields& fields);

}  // namespace zorvane::tool
