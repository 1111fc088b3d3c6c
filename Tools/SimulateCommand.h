// `zorvane simulate`: boot the driver on a simulated machine and report what it did.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "Tools/ProcessorPage.h"
#include "Tools/Subcommand.h"

namespace zorvane::tool {

struct SimulateOptions {
  std::optional<std::filesystem::path> machine;  // none: the built-in default machine
  std::optional<uint32_t> debug_level;
  std::optional<std::filesystem::path> driver;   // none: the build tree's default module
  std::string language = "en-US";
  PageFormat format = PageFormat::kText;
  std::optional<std::filesystem::path> export_hii;
  std::optional<std::filesystem::path> serial;
  bool help = false;
};

// Throws UsageError.
[[nodiscard]] SimulateOptions ParseSimulateOptions(std::span<const std::string> arguments);

int RunSimulate(const SimulateOptions& options, std::ostream& out, std::ostream& err);

[[nodiscard]] Subcommand SimulateSubcommand();

}  // namespace zorvane::tool
