// `zorvane ovmf`: boot the driver image in real UEFI firmware (QEMU's q35 machine with Debian's
// OVMF) and show the page the firmware's HII database holds, optionally as a screenshot of the
// firmware's own setup browser.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "Tools/ProcessorPage.h"
#include "Tools/Subcommand.h"

namespace zorvane::tool {

struct OvmfOptions {
  unsigned processors = 4;
  std::string cpu = "Skylake-Server";
  std::string language = "en-US";
  std::optional<std::filesystem::path> image;       // none: the build's qemu-q35 image
  std::optional<std::filesystem::path> screenshot;  // PNG of the setup browser showing the page
  PageFormat format = PageFormat::kText;
  bool platform_records = false;
  unsigned timeout_seconds = 240;
  bool help = false;
};

// Throws UsageError.
[[nodiscard]] OvmfOptions ParseOvmfOptions(std::span<const std::string> arguments);

int RunOvmf(const OvmfOptions& options, std::ostream& out, std::ostream& err);

[[nodiscard]] Subcommand OvmfSubcommand();

}  // namespace zorvane::tool
