/*
 * Loads the driver's shared object with dlopen, keeping one live load per path. Load first claims
 * the path in g_loaded_paths, then checks that no copy is resident, opens the module and looks up
 * its two symbols; a failure after the claim gives it back before throwing. On success the claim
 * passes to the LoadedDriverModule, whose destructor ends it.
 */
#include "Simulator/Machine/DriverModule.h"

#include <dlfcn.h>

#include <mutex>
#include <set>
#include <utility>

namespace zorvane::sim {

namespace {

std::mutex g_loaded_mutex;
std::set<std::string> g_loaded_paths;  // modules with a live LoadedDriverModule

std::string LastDlError() {
  const char* error = dlerror();
  return error != nullptr ? error : "no reason given";
}

}  // namespace

LoadedDriverModule::LoadedDriverModule(void* handle, std::string path,
                                       ImageEntryFunction image_entry,
                                       UINT32* debug_patchable_level)
    : handle_(handle),
      path_(std::move(path)),
      image_entry_(image_entry),
      debug_patchable_level_(debug_patchable_level) {}

LoadedDriverModule::LoadedDriverModule(LoadedDriverModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      image_entry_(other.image_entry_),
      debug_patchable_level_(other.debug_patchable_level_) {}

LoadedDriverModule::~LoadedDriverModule() {
  // A moved-from object has a null handle, so only the last owner closes the module and releases
  // the path.
  if (handle_ == nullptr) {
    return;
  }
  // Closed before the path is released: a Load that claimed the path in between would find the
  // module still resident and refuse it.
  dlclose(handle_);
  std::lock_guard lock(g_loaded_mutex);
  g_loaded_paths.erase(path_);
}

DriverModule::DriverModule(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path_, error)) {
    throw DriverModuleError("driver module " + path_.string() +
                            ": no such file (build the driver, or give its path)");
  }
  // dlopen treats a name without a slash as a library search: keep the path a path.
  path_ = std::filesystem::absolute(path_, error);
}

std::filesystem::path DriverModule::DefaultPath() { return ZORVANE_DEFAULT_DRIVER_MODULE; }

LoadedDriverModule DriverModule::Load() const {
  const std::string path = path_.string();
  {
    std::lock_guard lock(g_loaded_mutex);
    if (!g_loaded_paths.insert(path).second) {
      throw DriverModuleError("driver module " + path +
                              ": already loaded by a boot that has not finished; a second load "
                              "would share its globals");
    }
  }
  auto forget = [&] {
    std::lock_guard lock(g_loaded_mutex);
    g_loaded_paths.erase(path);
  };

  // RTLD_NOLOAD loads nothing and yields a handle only when the module is already resident. That
  // handle counts as a reference, so it is closed again.
  if (void* resident = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
    dlclose(resident);
    forget();
    throw DriverModuleError("driver module " + path +
                            ": still resident after its last unload, so its globals would not "
                            "start from zero (is it built with -fno-gnu-unique?)");
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const std::string reason = LastDlError();
    forget();
    throw DriverModuleError("driver module " + path + ": cannot be loaded: " + reason);
  }
  auto symbol = [&](const char* name) {
    // Clears any earlier error, so that the reason read after a failed dlsym belongs to this
    // lookup.
    dlerror();
    void* address = dlsym(handle, name);
    if (address == nullptr) {
      // Copied before dlclose, which may replace the pending error text.
      const std::string reason = LastDlError();
      dlclose(handle);
      forget();
      throw DriverModuleError("driver module " + path + ": does not export " + name + ": " +
                              reason);
    }
    return address;
  };
  auto* image_entry = reinterpret_cast<ImageEntryFunction>(symbol(kImageEntrySymbol));
  auto* debug_level = static_cast<UINT32*>(symbol(kDebugLevelSymbol));
  return LoadedDriverModule(handle, path, image_entry, debug_level);
}

}  // namespace zorvane::sim
