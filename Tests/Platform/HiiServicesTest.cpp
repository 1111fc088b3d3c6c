// The start-up step that locates the HII protocols.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Firmware.h"
#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

// Stand-ins for the protocol interfaces: the step only stores where they are.
struct ProtocolStandIns {
  EFI_HII_STRING_PROTOCOL string{};
  EFI_HII_DATABASE_PROTOCOL database{};
  // Plain integers are enough for these three, since each only has to supply a distinct address,
  // which the tests compare as a void pointer.
  UINT64 config_routing = 0;
  UINT64 font = 0;
  UINT64 image = 0;
};

class HiiServicesTest : public ::testing::Test {
 protected:
  // Safe to repeat on one platform: the missing-protocol test calls it each round to put back what
  // the previous round removed.
  void InstallAll() {
    sim::SimulatedFirmware& firmware = platform_.Firmware();
    firmware.InstallProtocol(EFI_HII_STRING_PROTOCOL_GUID, &protocols_.string);
    firmware.InstallProtocol(EFI_HII_DATABASE_PROTOCOL_GUID, &protocols_.database);
    firmware.InstallProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &protocols_.config_routing);
    firmware.InstallProtocol(EFI_HII_FONT_PROTOCOL_GUID, &protocols_.font);
    firmware.InstallProtocol(EFI_HII_IMAGE_PROTOCOL_GUID, &protocols_.image);
  }
  // Counts the failed status assertions by the expression text that each report contains. Other
  // output does not change the count.
  static size_t StatusReports() {
    const std::string& output = SimulatedPlatform::DebugOutput();
    size_t count = 0;
    // Searching on from one character past the last match keeps the loop from finding the same
    // report again.
    for (size_t at = output.find("!EFI_ERROR (Status)"); at != std::string::npos;
         at = output.find("!EFI_ERROR (Status)", at + 1)) {
      ++count;
    }
    return count;
  }

  SimulatedPlatform platform_;
  ProtocolStandIns protocols_;
};

TEST_F(HiiServicesTest, LocatesAllFive) {
  InstallAll();
  EXPECT_EQ(InitializeHiiServices(), EFI_SUCCESS);
  EXPECT_EQ(gHiiString, &protocols_.string);
  EXPECT_EQ(gHiiDatabase, &protocols_.database);
  EXPECT_EQ(static_cast<void*>(gHiiConfigRouting), &protocols_.config_routing);
  EXPECT_EQ(static_cast<void*>(gHiiFont), &protocols_.font);
  EXPECT_EQ(static_cast<void*>(gHiiImage), &protocols_.image);
  // With all five present, no assertion may have reported anything.
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

struct MissingCase {
  const char* name;
  EFI_GUID protocol;
  // The number of status reports expected when this protocol alone is absent: 1 if its lookup is
  // asserted, 0 if its absence is accepted silently.
  size_t reports;
};

TEST_F(HiiServicesTest, OnlyTheRequiredProtocolsAreChecked) {
  const MissingCase cases[] = {
      {"string", EFI_HII_STRING_PROTOCOL_GUID, 1},
      {"database", EFI_HII_DATABASE_PROTOCOL_GUID, 1},
      {"configuration routing", EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, 1},
      {"font", EFI_HII_FONT_PROTOCOL_GUID, 0},
      {"image", EFI_HII_IMAGE_PROTOCOL_GUID, 0},
  };
  for (const MissingCase& c : cases) {
    InstallAll();
    platform_.Firmware().RemoveProtocol(c.protocol);
    // The platform lives through the whole loop, so without this the reports of earlier rounds
    // would be counted again.
    SimulatedPlatform::ClearDebugOutput();

    // The step returns success even when a required protocol is missing; the failure shows only in
    // the debug output.
    EXPECT_EQ(InitializeHiiServices(), EFI_SUCCESS) << c.name;

    EXPECT_EQ(StatusReports(), c.reports) << c.name << ":\n" << SimulatedPlatform::DebugOutput();
  }
}

TEST_F(HiiServicesTest, NoneInstalledReportsThreeFailures) {
  EXPECT_EQ(InitializeHiiServices(), EFI_SUCCESS);
  // All five lookups fail here, but the font and image ones go unreported, which leaves three.
  EXPECT_EQ(StatusReports(), 3u);
  // Each report is followed by one breakpoint, and execution goes on after it, or the later
  // lookups would not be reported.
  EXPECT_EQ(platform_.Hardware().Traps().BreakpointCount(), 3u);
}

}  // namespace
}  // namespace zorvane::test
