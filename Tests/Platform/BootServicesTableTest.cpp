// The start-up steps that keep the image handle and the firmware's tables.
#include <gtest/gtest.h>

#include "Platform/Firmware.h"
#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

class BootServicesTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // platform_ is constructed before SetUp runs, so each test starts with these four null
    // whatever they held, and a value seen later was stored after this point.
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
  }
  SimulatedPlatform platform_;
};

TEST_F(BootServicesTableTest, KeepsTheHandleAndTables) {
  EXPECT_EQ(InitializeBootServicesTable(platform_.Firmware().ImageHandle(),
                                        platform_.Firmware().SystemTable()),
            EFI_SUCCESS);
  EXPECT_EQ(InitializeRuntimeServicesTable(platform_.Firmware().SystemTable()), EFI_SUCCESS);

  EXPECT_EQ(gImageHandle, platform_.Firmware().ImageHandle());
  EXPECT_EQ(gST, platform_.Firmware().SystemTable());
  EXPECT_EQ(gBS, platform_.Firmware().BootServices());
  EXPECT_EQ(gRT, platform_.Firmware().RuntimeServices());
  // With valid arguments neither step may report anything.
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

// Start-up failures are reported, not otherwise handled: each step still returns success, and a
// missing system table leaves the tables behind it null instead of being read.
TEST_F(BootServicesTableTest, NullsAreReportedByName) {
  // Without a system table there is no boot services pointer to take, so this one call gives three
  // reports: the handle, the system table and the boot services. The runtime services report comes
  // from the second call.
  EXPECT_EQ(InitializeBootServicesTable(nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(InitializeRuntimeServicesTable(nullptr), EFI_SUCCESS);

  const std::string& output = SimulatedPlatform::DebugOutput();
  const char* reports[] = {"): gImageHandle != ((void *) 0)\n", "): gST != ((void *) 0)\n",
                           "): gBS != ((void *) 0)\n", "): gRT != ((void *) 0)\n"};
  size_t previous = 0;
  for (const char* report : reports) {
    // Each search starts at the beginning of the output, so comparing positions is what checks the
    // order of the reports. The leading "): " and the newline make the match cover the whole
    // expression text.
    const size_t at = output.find(report);
    ASSERT_NE(at, std::string::npos) << report << " in\n" << output;
    EXPECT_GE(at, previous) << report;
    previous = at;
  }
  EXPECT_EQ(gBS, nullptr);
  EXPECT_EQ(gRT, nullptr);
}

TEST_F(BootServicesTableTest, SystemTableWithoutBootServicesIsReported) {
  // The change is made to a copy, so the simulated firmware's own table keeps its pointer.
  EFI_SYSTEM_TABLE damaged = *platform_.Firmware().SystemTable();
  damaged.BootServices = nullptr;

  EXPECT_EQ(InitializeBootServicesTable(platform_.Firmware().ImageHandle(), &damaged),
            EFI_SUCCESS);

  // The system table itself was given, so its check must stay silent while the one for its missing
  // member reports.
  EXPECT_EQ(SimulatedPlatform::DebugOutput().find("gST != "), std::string::npos);
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("): gBS != ((void *) 0)\n"), std::string::npos);
}

}  // namespace
}  // namespace zorvane::test
