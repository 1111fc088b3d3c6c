/*
 * Loads shared objects through DriverModule and checks how long a load lives and how a refusal is
 * reported. A DriverModule names a path, while Load yields a LoadedDriverModule whose lifetime is
 * the lifetime of the load. One live load of a module blocks another, so each test must let
 * earlier loads end before it expects a new one to succeed.
 */
#include "Simulator/Machine/DriverModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Simulator/Machine/Machine.h"
#include "Tests/Support/ScratchFiles.h"
#include "Tests/Simulator/Machine/TestMachines.h"

namespace zorvane::sim {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Turns a load attempt into text: the error message, or "loaded" on success. Construction and Load
// both sit inside the try, so a refusal from either is caught. The loaded module is a temporary
// that ends with its statement, so a successful call does not block the next load.
std::string LoadError(const std::filesystem::path& path) {
  try {
    DriverModule module(path);
    (void)module.Load();
  } catch (const DriverModuleError& error) {
    return error.what();
  }
  return "loaded";
}

TEST(DriverModuleTest, EveryBootStartsWithFreshGlobals) {
  const DriverModule module(ZORVANE_PROBE_MODULE);
  Machine machine(testing::SmallMachine());
  // If the second boot reused the first image, the probe would answer EFI_ALREADY_STARTED here, as
  // it does at the end of this test.
  EXPECT_EQ(machine.BootDriver(module).status, EFI_SUCCESS);
  EXPECT_EQ(machine.BootDriver(module).status, EFI_SUCCESS);

  // The probe does notice a second entry into one load, so the boots above were fresh loads.
  const LoadedDriverModule loaded = module.Load();
  // The entry point is called directly below, without BootDriver, so the test activates the
  // machine's firmware itself.
  ScopedActiveFirmware active(machine.Firmware());
  EXPECT_EQ(loaded.ImageEntry()(machine.Firmware().ImageHandle(), machine.Firmware().SystemTable()),
            EFI_SUCCESS);
  EXPECT_EQ(loaded.ImageEntry()(machine.Firmware().ImageHandle(), machine.Firmware().SystemTable()),
            EFI_ALREADY_STARTED);
}

TEST(DriverModuleTest, ASecondLoadWhileTheFirstLivesIsRefused) {
  const DriverModule module(ZORVANE_PROBE_MODULE);
  // Must stay a named local: as a temporary it would be gone before the second attempt, which
  // would then succeed.
  const LoadedDriverModule first = module.Load();
  EXPECT_THAT(LoadError(ZORVANE_PROBE_MODULE), HasSubstr("already loaded"));
}

TEST(DriverModuleTest, UnusableModulesAreRefusedWithTheReason) {
  const test::ScratchFile scratch(".so", "not an ELF file\n");
  const std::filesystem::path& not_a_module = scratch.Path();
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::vector<std::string> message_parts;
  };
  // The cases stop at successive stages: no file at the path, a file that cannot be loaded as a
  // module, and a module that lacks a required export.
  const Case cases[] = {
      {"missing file", "/nonexistent/libZorvane.so",
       {"/nonexistent/libZorvane.so", "no such file"}},
      {"not a shared object", not_a_module, {not_a_module.string(), "cannot be loaded: "}},
      {"no debug level word", ZORVANE_ENTRY_ONLY_MODULE,
       {"does not export PcdDebugPatchableLevel"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string message = LoadError(test.path);
    for (const std::string& part : test.message_parts) {
      EXPECT_THAT(message, HasSubstr(part));
    }
  }
  // A refused load leaves nothing behind: the module loads normally afterwards.
  EXPECT_EQ(LoadError(ZORVANE_PROBE_MODULE), "loaded");
}

TEST(DriverModuleTest, DefaultPathIsTheBuildTreesDefaultProfile) {
  // Just the tail is compared, because the build directory in front of it differs between
  // checkouts.
  EXPECT_THAT(DriverModule::DefaultPath().string(), EndsWith("Driver/default/libZorvane.so"));
  EXPECT_TRUE(DriverModule::DefaultPath().is_absolute());
}

}  // namespace
}  // namespace zorvane::sim
