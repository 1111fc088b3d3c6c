// The built-in default machine: DefaultMachine.json beside this file, embedded at build time.
#pragma once

#include <string_view>

#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

inline constexpr const char* kDefaultMachineSourceName = "built-in default machine";

[[nodiscard]] std::string_view DefaultMachineDescriptionText();
[[nodiscard]] MachineDescription DefaultMachineDescription();

}  // namespace zorvane::sim
