// Reads a machine description file (JSON). A bad file is refused as a whole with one error that
// names the file, the field (as a path such as processors[2].nominal_ratio) or the line and
// column, and what was expected; unknown and repeated fields are errors too, since they are most
// likely typos. Every failure is a MachineDescriptionError. The format is documented in
// Simulator/Description/README.md.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

class MachineDescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Most processors a description may declare.
constexpr size_t kMaximumDescribedProcessors = size_t{1} << 20;
// Longest description file: 2^20 processor entries of a few fields each (a group of identical
// processors is one entry with a count).
constexpr size_t kMaximumDescriptionBytes = size_t{64} << 20;
// Highest effective_percent: a processor may run above its nominal clock, but not absurdly.
constexpr uint32_t kMaximumEffectivePercent = 1000;

// `source_name` names the text in errors (a file name, or "built-in default machine").
[[nodiscard]] MachineDescription ParseMachineDescription(std::string_view text,
                                                         const std::string& source_name);
[[nodiscard]] MachineDescription ReadMachineDescriptionFile(const std::filesystem::path& path);

}  // namespace zorvane::sim
