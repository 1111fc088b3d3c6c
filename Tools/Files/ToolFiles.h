// Where the files the tool boots are (driver modules, firmware images, the test volume's
// applications): found next to the running program, so that the build tree and an installed
// prefix both work, with the build tree the tool was compiled in as the last resort.
#pragma once

#include <filesystem>

namespace zorvane::tool {

// The folder that holds Driver/<profile>/libZorvane.so and Firmware/<profile>/Zorvane.efi:
//   <program's folder>/../lib/zorvane   an installed prefix (bin/zorvane)
//   <program's folder>                  the build tree (build/zorvane)
//   the build tree of this build        programs elsewhere, such as the tests
[[nodiscard]] std::filesystem::path ToolFilesRoot();

}  // namespace zorvane::tool
