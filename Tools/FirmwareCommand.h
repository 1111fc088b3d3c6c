// `zorvane firmware`: list the firmware volumes of a flash image, and insert a firmware file
// (such as the build's Zorvane.ffs) into one of them.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "Tools/Subcommand.h"

namespace zorvane::tool {

struct FirmwareOptions {
  enum class Action { kList, kInsert };
  Action action = Action::kList;
  std::filesystem::path flash;
  bool json = false;  // list: --format json
  std::optional<std::filesystem::path> ffs;
  std::optional<std::filesystem::path> out;
  std::optional<unsigned> volume_index;  // --fv N
  bool replace = false;
  bool help = false;
};

// Throws UsageError.
[[nodiscard]] FirmwareOptions ParseFirmwareOptions(std::span<const std::string> arguments);

int RunFirmware(const FirmwareOptions& options, std::ostream& out, std::ostream& err);

[[nodiscard]] Subcommand FirmwareSubcommand();

}  // namespace zorvane::tool
