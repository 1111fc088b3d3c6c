// TSC frequency set-up (taken from the configuration table, or measured against the ACPI timer
// and installed there) and DelayMicroseconds, on the virtual clock.
#include "Platform/TscTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/BuildSettings.h"
#include "Platform/ConfigurationTable.h"
#include "Platform/Firmware.h"
#include "Platform/Uefi/ConfigurationTableGuids.h"
#include "Simulator/Hardware/AcpiPmTimer.h"
#include "Tests/Platform/SimulatedPlatform.h"

namespace zorvane::test {
namespace {

using sim::AccessDirection;
using sim::AccessKind;
using sim::AccessRecord;

constexpr uint64_t kTscHz = 2'400'000'000;
constexpr uint32_t kTimerTicksPerMillisecond = 3579;

// What the measurement gives on this machine, worked out from the machine alone: the wait ends
// at the first microsecond at which the ACPI timer has advanced more than 3579 ticks past its
// first reading (the timer runs at 3.579545 MHz from power-on, the wait starts at time 0), and
// the TSC ticks counted over that wait are scaled by the timer ticks that passed in it.
uint64_t ExpectedMeasurement(uint64_t tsc_hz) {
  uint64_t waited_us = 0;
  while (sim::TicksOver(sim::pmtimer::kFrequencyHz, waited_us) <= kTimerTicksPerMillisecond) {
    ++waited_us;
  }
  return sim::TicksOver(tsc_hz, waited_us) * sim::pmtimer::kFrequencyHz /
         sim::TicksOver(sim::pmtimer::kFrequencyHz, waited_us);
}

sim::MachineDescription Machine(bool entry_present, bool decode_enabled = true) {
  sim::MachineDescription description = PlatformTestMachine();
  description.tsc_frequency_hz = kTscHz;
  description.tsc_frequency_in_configuration_table = entry_present;
  description.lpc_bridge.acpi_decode_enabled = decode_enabled;
  if (!decode_enabled) {
    description.lpc_bridge.acpi_base = 0x1000;  // left at another place; the driver moves it
  }
  return description;
}

std::vector<AccessRecord> ConfigWrites(sim::SimulatedHardware& hardware) {
  std::vector<AccessRecord> writes;
  for (const AccessRecord& record : hardware.Log().Of(AccessKind::kPciConfig)) {
    if (record.direction == AccessDirection::kWrite) {
      writes.push_back(record);
    }
  }
  return writes;
}

uint64_t MicrosecondsTaken(sim::SimulatedHardware& hardware, UINTN microseconds) {
  const uint64_t before = hardware.Clock().NowMicroseconds();
  EXPECT_EQ(DelayMicroseconds(microseconds), microseconds);
  return hardware.Clock().NowMicroseconds() - before;
}

TEST(TscTimerTest, EntryPresentIsTakenWithoutMeasuringOrInstalling) {
  SimulatedPlatform platform(Machine(/*entry_present=*/true));
  const size_t entries = gST->NumberOfTableEntries;
  platform.Hardware().Log().Clear();

  EXPECT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

  EXPECT_TRUE(platform.Hardware().Log().Of(AccessKind::kPort).empty());
  EXPECT_TRUE(platform.Hardware().Log().Of(AccessKind::kPciConfig).empty());
  EXPECT_EQ(platform.Hardware().Clock().NowMicroseconds(), 0u);
  EXPECT_EQ(gST->NumberOfTableEntries, entries);
  EXPECT_EQ(platform.Firmware().Pool().Statistics().allocation_calls, 0u);
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

TEST(TscTimerTest, DelayUsesTheEntrysValue) {
  SimulatedPlatform platform(Machine(/*entry_present=*/true));
  void* table = nullptr;
  ASSERT_EQ(LookupConfigurationTable(TscFrequencyGuid, &table), EFI_SUCCESS);
  // Another module's entry that says 1 GHz while the TSC runs at 2.4 GHz: 100 us are then
  // 100,000 ticks, which the 2.4 GHz counter passes after 42 us.
  *static_cast<uint64_t*>(table) = 1'000'000'000;
  ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

  EXPECT_EQ(MicrosecondsTaken(platform.Hardware(), 100), 42u);
}

TEST(TscTimerTest, MeasuredFrequencyIsInstalledAndKept) {
  SimulatedPlatform platform(Machine(/*entry_present=*/false));
  ASSERT_FALSE(platform.Firmware().TscFrequencyEntry().has_value());

  EXPECT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

  const uint64_t expected = ExpectedMeasurement(kTscHz);
  // 1001 us of a 2.4 GHz counter over the 3583 timer ticks that passed in them.
  EXPECT_EQ(expected, 2'400'083'423u);
  ASSERT_TRUE(platform.Firmware().TscFrequencyEntry().has_value());
  EXPECT_EQ(*platform.Firmware().TscFrequencyEntry(), expected);
  void* table = nullptr;
  ASSERT_EQ(LookupConfigurationTable(TscFrequencyGuid, &table), EFI_SUCCESS);
  EXPECT_TRUE(platform.Firmware().Pool().Owns(table));
  const std::vector<sim::PoolBlock> live = platform.Firmware().Pool().LiveBlocks();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].size, sizeof(uint64_t));
  EXPECT_EQ(live[0].type, EfiBootServicesData);
  // The decode was on: nothing in the bridge changes.
  EXPECT_TRUE(ConfigWrites(platform.Hardware()).empty());
  EXPECT_EQ(SimulatedPlatform::DebugOutput(), "");
}

TEST(TscTimerTest, AcpiDecodeOffIsTurnedOnAtTheBuildsBase) {
  SimulatedPlatform platform(Machine(/*entry_present=*/false, /*decode_enabled=*/false));

  ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

  EXPECT_TRUE(platform.Hardware().Lpc().AcpiDecodeEnabled());
  EXPECT_EQ(platform.Hardware().Lpc().AcpiIoBase(), PcdAcpiIoPortBaseAddress);
  const std::vector<AccessRecord> writes = ConfigWrites(platform.Hardware());
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].reg, 0x40);
  EXPECT_EQ(writes[0].bytes, 2);
  EXPECT_EQ(writes[0].value, PcdAcpiIoPortBaseAddress);
  EXPECT_EQ(writes[1].reg, 0x44);
  EXPECT_EQ(writes[1].bytes, 1);
  EXPECT_NE(writes[1].value & 0x80, 0u);
  for (const AccessRecord& write : writes) {
    EXPECT_EQ(write.location.bus, 0);
    EXPECT_EQ(write.location.device, 31);
    EXPECT_EQ(write.location.function, 0);
  }
  // The timer is read at the new base, after the bridge was set up.
  const std::vector<AccessRecord> ports = platform.Hardware().Log().Of(AccessKind::kPort);
  ASSERT_FALSE(ports.empty());
  for (const AccessRecord& port : ports) {
    EXPECT_EQ(port.address, PcdAcpiIoPortBaseAddress + 8u);
    EXPECT_EQ(port.bytes, 4);
    EXPECT_GE(port.time_us, writes[1].time_us);
  }
  EXPECT_EQ(*platform.Firmware().TscFrequencyEntry(), ExpectedMeasurement(kTscHz));
}

TEST(TscTimerTest, TimerWrapDuringTheMeasurementStillWaitsOneMillisecond) {
  SimulatedPlatform platform(Machine(/*entry_present=*/false));
  constexpr uint32_t kBeforeWrap = sim::pmtimer::kCounterMask - 1000;  // wraps ~280 us in
  platform.Hardware().PmTimer().SetCount(kBeforeWrap);

  ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

  EXPECT_LT(platform.Hardware().PmTimer().Peek(), kBeforeWrap);  // it did wrap
  EXPECT_EQ(*platform.Firmware().TscFrequencyEntry(), ExpectedMeasurement(kTscHz));
}

// A processor held up inside the wait (a system management interrupt, a host that does not run
// the virtual processor) reads the timer late; the rate still comes out as the counter's, since
// the ticks are scaled by the timer ticks that really passed, and so later delays keep their
// length.
TEST(TscTimerTest, AProcessorHeldUpDuringTheMeasurementStillMeasuresItsRate) {
  struct HoldUp {
    const char* name;
    uint32_t after_reads;
    uint64_t held_us;
  };
  const HoldUp cases[] = {
      {"not held up", 0, 0},
      {"held up 5 ms early in the wait", 2, 5'000},
      {"held up 0.3 ms late in the wait", 200, 300},
      {"held up 2 s", 10, 2'000'000},
  };
  for (const HoldUp& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedPlatform platform(Machine(/*entry_present=*/false));
    uint32_t reads = 0;
    platform.Hardware().PmTimer().hooks.on_read = [&](const sim::RegisterAccess&) {
      if (c.held_us != 0 && ++reads == c.after_reads) {
        platform.Hardware().Clock().Advance(c.held_us);
      }
    };

    ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

    ASSERT_TRUE(platform.Firmware().TscFrequencyEntry().has_value());
    const double measured = static_cast<double>(*platform.Firmware().TscFrequencyEntry());
    EXPECT_NEAR(measured / static_cast<double>(kTscHz), 1.0, 1e-3);
    EXPECT_EQ(MicrosecondsTaken(platform.Hardware(), 100), 101u);
  }
}

TEST(TscTimerTest, AllocationFailureIsReportedAndDelayReturnsAtOnce) {
  sim::MachineDescription description = Machine(/*entry_present=*/false);
  description.faults.fail_allocation = 1;
  SimulatedPlatform platform(description);

  ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

  EXPECT_NE(SimulatedPlatform::DebugOutput().find("ASSERT TscTimer.cpp("), std::string::npos);
  EXPECT_NE(SimulatedPlatform::DebugOutput().find("): !EFI_ERROR (Status)\n"), std::string::npos);
  EXPECT_FALSE(platform.Firmware().TscFrequencyEntry().has_value());
  EXPECT_EQ(MicrosecondsTaken(platform.Hardware(), 100), 0u);
}

// An entry without a table is reported and gives no frequency: nothing is measured, and a delay
// returns at once instead of reading through the null pointer.
TEST(TscTimerTest, EntryWithoutATableIsReported) {
  SimulatedPlatform platform(Machine(/*entry_present=*/false));
  platform.Firmware().AppendDuplicateConfigurationEntry(TscFrequencyGuid, nullptr);
  platform.Hardware().Log().Clear();

  ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

  EXPECT_NE(SimulatedPlatform::DebugOutput().find("): TscFrequency != ((void *) 0)\n"),
            std::string::npos)
      << SimulatedPlatform::DebugOutput();
  EXPECT_TRUE(platform.Hardware().Log().Of(AccessKind::kPort).empty());
  EXPECT_EQ(MicrosecondsTaken(platform.Hardware(), 100), 0u);
}

// Answers every read of one I/O port with the next value of a fixed cycle: a timer port that a
// test makes stand still or go round without ever advancing a millisecond.
class ScriptedTimerPort final : public sim::IoPortDevice {
 public:
  ScriptedTimerPort(uint16_t port, std::vector<uint32_t> cycle)
      : port_(port), cycle_(std::move(cycle)) {}

  bool DecodesPort(uint16_t port, sim::AccessWidth) const override { return port == port_; }
  uint32_t ReadPort(uint16_t, sim::AccessWidth) override {
    return cycle_[reads_++ % cycle_.size()];
  }
  void WritePort(uint16_t, sim::AccessWidth, uint32_t) override {}

  [[nodiscard]] uint64_t Reads() const { return reads_; }

 private:
  uint16_t port_;
  std::vector<uint32_t> cycle_;
  uint64_t reads_ = 0;
};

// With the PCI Express window away from the build's base the bridge reads all ones, so the
// driver reads its timer at 0xFF80 + 8: a port that nothing decodes (it floats at all ones), here
// answered by a test's device.
constexpr uint64_t kWindowElsewhere = 0x90000000;
constexpr uint16_t kPortOfAnAllOnesBridge = 0xFF88;

struct DeadTimerCase {
  const char* name;
  std::vector<uint32_t> cycle;
  uint64_t reads;  // timer reads, the first one included, until the wait gives up
};

// A timer that does not count ends the wait after a bounded number of reads, well within the
// virtual clock's patience, and is reported once; no frequency is installed and nothing stays
// allocated, and the delays return at once.
TEST(TscTimerTest, ATimerThatDoesNotCountIsReportedAndGivesNoFrequency) {
  const DeadTimerCase cases[] = {
      {"floating port (all ones)", {0xFFFFFFFF}, 1 + 1024},
      {"stuck at one value", {0x00123456}, 1 + 1024},
      {"back at its first value after 1024 reads", {0x00000010, 0x00000011}, 1 + 1024},
      {"going round three values", {0x00000010, 0x00000011, 0x00000012}, 1 + (1u << 20)},
  };
  for (const DeadTimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::MachineDescription description = Machine(/*entry_present=*/false);
    description.pcie_base = kWindowElsewhere;
    SimulatedPlatform platform(description);
    SimulatedPlatform::ClearDebugOutput();
    ScriptedTimerPort port(kPortOfAnAllOnesBridge, c.cycle);
    platform.Hardware().IoPorts().Attach(port);
    platform.Hardware().Log().SetEnabled(false);  // a million reads need no record

    ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);

    EXPECT_EQ(port.Reads(), c.reads);
    const std::string& output = SimulatedPlatform::DebugOutput();
    EXPECT_EQ(output.find("ASSERT TscTimer.cpp("), 0u) << output;
    EXPECT_NE(output.find("): ACPI timer not counting\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("ASSERT", 1), std::string::npos) << output;
    EXPECT_FALSE(platform.Firmware().TscFrequencyEntry().has_value());
    EXPECT_TRUE(platform.Firmware().Pool().LiveBlocks().empty());
    EXPECT_EQ(MicrosecondsTaken(platform.Hardware(), 100), 0u);
  }
}

struct DelayCase {
  const char* name;
  UINTN microseconds;
  uint64_t taken_us;
};

// The wait ends at the first reading beyond the limit: one microsecond past the ticks asked for
// (a PAUSE is a microsecond of virtual time; 2.4 GHz is a whole number of ticks per microsecond).
TEST(TscTimerTest, DelayOnTheVirtualClock) {
  SimulatedPlatform platform(Machine(/*entry_present=*/true));
  ASSERT_EQ(InitializeTscFrequency(), EFI_SUCCESS);
  const DelayCase cases[] = {
      {"zero: once the counter passed its first reading", 0, 1},
      {"one", 1, 2},
      {"one hundred", 100, 101},
      {"a second", 1'000'000, 1'000'001},
  };
  for (const DelayCase& c : cases) {
    EXPECT_EQ(MicrosecondsTaken(platform.Hardware(), c.microseconds), c.taken_us) << c.name;
  }
}

}  // namespace
}  // namespace zorvane::test
