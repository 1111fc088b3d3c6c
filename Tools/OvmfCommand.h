// `zorvane ovmf`: boot the driver image in real UEFI firmware (QEMU's q35 machine with Debian's
// OVMF) and show the page the firmware's HII database holds, optionally as a screenshot of the
// firmware's own setup browser.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Tools/Ovmf/PhaseBenchmark.h"
#include "Tools/ProcessorPage.h"
#include "Tools/Subcommand.h"

namespace zorvane::tool {

struct OvmfOptions {
  unsigned processors = 4;
  std::string cpu = "Skylake-Server";
  std::string language = "en-US";
  std::optional<std::string> profile;               // whose image; none: qemu-q35 (fast
                                                    // with --benchmark)
  std::optional<std::filesystem::path> image;       // overrides the profile's image
  std::optional<std::filesystem::path> screenshot;  // PNG of the setup browser showing the page
  PageFormat format = PageFormat::kText;
  bool platform_records = false;
  // The firmware's DXE dispatcher starts the profile's Zorvane.ffs from the flash image; the page
  // checker is the boot application.
  bool dispatch = false;
  std::optional<unsigned> timeout_seconds;  // none: 240 for one boot, 1800 per benchmark boot
  std::optional<std::filesystem::path> plot;  // benchmark: SVG of the phases
  // Benchmark: the Markdown file whose benchmark block gets the summary.
  std::optional<std::filesystem::path> measurements;
  bool keep = false;  // keep the boot's temporary folder
  bool help = false;
  // Benchmark mode: the baseline profile's image and the chosen one side by side.
  bool benchmark = false;
  std::string baseline = "qemu-q35";
  std::vector<unsigned> sizes = {16, 64, 255};
  unsigned repeat = ovmf::kDefaultRepeat;
};

// Throws UsageError.
[[nodiscard]] OvmfOptions ParseOvmfOptions(std::span<const std::string> arguments);

int RunOvmf(const OvmfOptions& options, std::ostream& out, std::ostream& err);

[[nodiscard]] Subcommand OvmfSubcommand();

}  // namespace zorvane::tool
