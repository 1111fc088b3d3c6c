/*
 * Prints parsed processor fields as an aligned text table. All cells are turned into strings
 * first, because a column's width is known only after its widest cell has been seen; a second pass
 * then pads and writes the rows.
 */
#include "Tools/ProcessorTable.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zorvane::tool {

namespace {

// The order here must match the order of the cells in WriteProcessorTable, since names and values
// are paired by position alone.
constexpr std::array<const char*, 11> kHeader = {
    "CPU", "RAN", "CPUID", "FAMILY", "MODEL", "STEPPING", "MICROCODE", "PLATFORMID", "COREMHZ",
    "ACTUALMHZ", "LLCMB"};
using Row = std::array<std::string, kHeader.size()>;

template <typename T>
std::string Cell(const std::optional<T>& value) {
  if (!value) {
    return "-";
  }
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else if constexpr (std::is_floating_point_v<T>) {
    // snprintf cuts a longer number off at 31 characters instead of overrunning the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
  } else {
    return std::to_string(*value);
  }
}

}  // namespace

void WriteProcessorTable(std::ostream& out, const PageFields& fields) {
  std::vector<Row> rows;
  // The header is an ordinary row, so its names count towards the widths and it is printed even
  // without processors.
  rows.push_back({});
  std::copy(kHeader.begin(), kHeader.end(), rows.back().begin());
  for (const ProcessorFields& cpu : fields.cpus) {
    rows.push_back({std::to_string(cpu.cpu), cpu.ran ? "yes" : "no", Cell(cpu.cpuid),
                    Cell(cpu.family), Cell(cpu.model), Cell(cpu.stepping), Cell(cpu.microcode),
                    Cell(cpu.platform_id), Cell(cpu.core_mhz), Cell(cpu.actual_mhz),
                    Cell(cpu.llc_mb)});
  }
  std::array<size_t, kHeader.size()> widths{};
  for (const Row& row : rows) {
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  for (const Row& row : rows) {
    std::string line;
    for (size_t column = 0; column < row.size(); ++column) {
      line += row[column];
      // The last column gets no padding, which keeps trailing spaces off the lines. Elsewhere one
      // space is added to the width: under "CPU" (3), the cell "0" is followed by 3 - 1 + 1 = 3
      // spaces.
      if (column + 1 < row.size()) {
        line += std::string(widths[column] - row[column].size() + 1, ' ');
      }
    }
    out << line << "\n";
  }
}

}  // namespace zorvane::tool
