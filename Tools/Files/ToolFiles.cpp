/*
 * Derives the tool's data folder from the running executable's path, falling back to the
 * compiled-in build tree.
 */
#include "Tools/Files/ToolFiles.h"

#ifndef ZORVANE_BUILD_DIR
#error "ZORVANE_BUILD_DIR names the build tree"
#endif

namespace zorvane::tool {

namespace fs = std::filesystem;

fs::path ToolFilesRoot() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // For /usr/bin/zorvane this tries /usr/lib/zorvane, then /usr/bin; a Firmware or Driver folder
    // decides.
    for (const fs::path& candidate :
         {program.parent_path().parent_path() / "lib" / "zorvane", program.parent_path()}) {
      if (fs::is_directory(candidate / "Firmware", error) ||
          fs::is_directory(candidate / "Driver", error)) {
        return candidate;
      }
    }
  }
  return ZORVANE_BUILD_DIR;
}

}  // namespace zorvane::tool
