// The driver built for the host as a shared object (build/Driver/<profile>/libZorvane.so).
// Every boot loads it afresh and unloads it afterwards, so each boot starts with the module's
// globals as a firmware load leaves them: zero, or their initial values. The module leaves the
// processor and bus primitives (Platform/Arch/ArchPrimitives.h) undefined; the executable that
// loads it exports them (see zorvane_boots_driver in Simulator/Machine/CMakeLists.txt).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/Uefi/SystemTable.h"

namespace zorvane::sim {

class DriverModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using ImageEntryFunction = EFI_STATUS(EFIAPI*)(EFI_HANDLE ImageHandle,
                                               EFI_SYSTEM_TABLE* SystemTable);

// One load of the module; unloads it when destroyed.
class LoadedDriverModule {
 public:
  LoadedDriverModule(LoadedDriverModule&& other) noexcept;
  LoadedDriverModule& operator=(LoadedDriverModule&&) = delete;
  LoadedDriverModule(const LoadedDriverModule&) = delete;
  ~LoadedDriverModule();

  [[nodiscard]] ImageEntryFunction ImageEntry() const { return image_entry_; }
  // The writable debug level word, which a debugger may patch before the entry runs.
  [[nodiscard]] UINT32* DebugPatchableLevel() const { return debug_patchable_level_; }

 private:
  friend class DriverModule;
  LoadedDriverModule(void* handle, std::string path, ImageEntryFunction image_entry,
                     UINT32* debug_patchable_level);

  void* handle_;
  std::string path_;
  ImageEntryFunction image_entry_;
  UINT32* debug_patchable_level_;
};

class DriverModule {
 public:
  static constexpr const char* kImageEntrySymbol = "ImageEntry";
  static constexpr const char* kDebugLevelSymbol = "PcdDebugPatchableLevel";

  // Refuses a path that names no file.
  explicit DriverModule(std::filesystem::path path);

  // The default profile's module in the build tree this program was built in.
  [[nodiscard]] static std::filesystem::path DefaultPath();

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

  // Loads the module afresh. Refused while an earlier load of it is still alive, or when the
  // system kept the module resident after its last unload: either way its globals would not
  // start from zero.
  [[nodiscard]] LoadedDriverModule Load() const;

 private:
  std::filesystem::path path_;
};

}  // namespace zorvane::sim
