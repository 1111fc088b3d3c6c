// The image entry: the revision check, the start-up steps before the driver entry, and the
// driver entry's status handed back to the firmware.
#include "Cpu/Dxe/Zorvane/ImageEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/BuildSettings.h"
#include "Platform/Firmware.h"
#include "Platform/Uefi/ConfigurationTableGuids.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"

namespace zorvane::test {
namespace {

// Each test plants a firmware revision in a machine description, builds a machine that leaves
// start-up to the test, calls the entry itself and then inspects what the call left behind. The
// evidence is the returned status, the driver's global pointers, the pool's counters and the log
// of hardware accesses. Tests that vary the required minimum go through StartImage, while the
// others use ImageEntry, which takes no minimum from its caller.
constexpr uint32_t kUefi270 = (2u << 16) | 70;
// The major number sits in the upper 16 bits and the minor in the lower, so 2.70 is 0x00020046 and
// 2.80 is 0x00020050, and a plain integer comparison puts them in order.
constexpr uint32_t kUefi280 = (2u << 16) | 80;

sim::MachineDescription MachineOfRevision(uint32_t revision) {
  sim::MachineDescription description = TestMachineDescription({TestProcessor(24)});
  description.firmware.system_table_revision = revision;
  return description;
}

EFI_STATUS Start(DriverTestMachine& machine, uint32_t minimum_revision) {
  return StartImage(ImageRequirements{minimum_revision}, machine.Firmware().ImageHandle(),
                    machine.Firmware().SystemTable());
}

TEST(ImageEntryTest, RefusesAnOlderFirmwareBeforeAnyStartUpStep) {
  DriverTestMachine machine(MachineOfRevision(kUefi270), StartUp::kLeaveToTheTest);

  EXPECT_EQ(Start(machine, kUefi280), EFI_INCOMPATIBLE_VERSION);

  // This holds only if gBS is null before the call, so no pointer from an earlier test may linger.
  EXPECT_EQ(gBS, nullptr);
  EXPECT_TRUE(machine.Hardware().Log().Records().empty()) << "the debug port was set up";
  EXPECT_EQ(machine.Pool().Statistics().allocation_calls, 0u);
}

TEST(ImageEntryTest, AcceptsTheRequiredRevisionAndNewer) {
  // An equal minimum and one a single step lower (0x00020045) pin the boundary: the check must
  // refuse only a firmware revision below the minimum.
  for (const uint32_t minimum : {kUefi270, kUefi270 - 1}) {
    DriverTestMachine machine(MachineOfRevision(kUefi270), StartUp::kLeaveToTheTest);
    EXPECT_EQ(Start(machine, minimum), EFI_SUCCESS) << "minimum 0x" << std::hex << minimum;
    EXPECT_EQ(gBS, machine.Firmware().BootServices());
  }
}

TEST(ImageEntryTest, TheBuildRequiresNoRevisionSoEvenRevisionZeroIsAccepted) {
  // A build that sets a minimum stops here at compile time, because the expectation below would no
  // longer describe it.
  static_assert(PcdMinimumFirmwareRevision == 0, "the default profile never refuses");
  DriverTestMachine machine(MachineOfRevision(0), StartUp::kLeaveToTheTest);
  EXPECT_EQ(ImageEntry(machine.Firmware().ImageHandle(), machine.Firmware().SystemTable()),
            EFI_SUCCESS);
}

TEST(ImageEntryTest, RunsTheStartUpStepsInOrderThenReturnsTheDriverEntrysStatus) {
  sim::MachineDescription description = MachineOfRevision(kUefi270);
  description.mp_services_present = false;  // the driver entry fails, and says so
  DriverTestMachine machine(description, StartUp::kLeaveToTheTest);
  void* mp_services = nullptr;
  // The expected status is asked of the same firmware rather than written out, so the test checks
  // that the driver entry's failure is passed on unchanged.
  const EFI_STATUS location =
      machine.Firmware().LocateProtocol(&EFI_MP_SERVICES_PROTOCOL_GUID, nullptr, &mp_services);

  EXPECT_EQ(ImageEntry(machine.Firmware().ImageHandle(), machine.Firmware().SystemTable()),
            location);

  // These globals must be set although the driver entry fails, since the start-up steps come
  // before it.
  EXPECT_EQ(gImageHandle, machine.Firmware().ImageHandle());
  EXPECT_EQ(gST, machine.Firmware().SystemTable());
  EXPECT_EQ(gBS, machine.Firmware().BootServices());
  EXPECT_EQ(gRT, machine.Firmware().RuntimeServices());
  EXPECT_NE(gHiiString, nullptr);
  EXPECT_NE(gHiiDatabase, nullptr);
  EXPECT_EQ(mHobList, machine.Firmware().Hobs().Data());
  EXPECT_TRUE(machine.Firmware().TscFrequencyEntry().has_value());
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{});

  // The debug port is set up first, before the TSC measurement reads the ACPI timer.
  const auto& records = machine.Hardware().Log().Records();
  const auto is_uart = [](const sim::AccessRecord& r) {
    return r.kind == sim::AccessKind::kPort && r.address >= 0x3F8 && r.address <= 0x3FF;
  };
  // Derived from the machine's own description, so the check follows a changed ACPI base.
  const uint64_t timer_port = description.lpc_bridge.acpi_base + 8;
  const auto is_timer = [timer_port](const sim::AccessRecord& r) {
    return r.kind == sim::AccessKind::kPort && r.address == timer_port;
  };
  const auto first_uart = std::find_if(records.begin(), records.end(), is_uart);
  const auto first_timer = std::find_if(records.begin(), records.end(), is_timer);
  // Both searches must succeed before the positions are compared: a missing timer access would
  // yield end(), and any UART access would then count as earlier.
  ASSERT_NE(first_uart, records.end());
  ASSERT_NE(first_timer, records.end());
  EXPECT_LT(first_uart, first_timer);
}

}  // namespace
}  // namespace zorvane::test
