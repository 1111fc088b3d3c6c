/*
 * Boots a probe module on simulated machines and checks what BootDriver reports and what one boot
 * leaves for the next. Action bits travel to the probe in the debug level, and its effects come
 * back in a BootResult: leaks, faults, breakpoints, UART text or the reason for an abort. Several
 * tests boot one machine repeatedly, since counters, limits and pool records must start anew with
 * each boot. The remaining tests skip the probe and query the firmware's protocols and processors
 * directly.
 */
#include "Simulator/Machine/Machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Platform/Uefi/MpServices.h"
#include "Simulator/Description/MachineDescriptionReader.h"
#include "Tests/Simulator/Machine/TestMachines.h"

namespace zorvane::sim {
namespace {

using ::testing::HasSubstr;

// The probe module's action bits (Tests/Simulator/Machine/Modules/ProbeModule.cpp).
constexpr uint32_t kLeakAndFree = 1u << 0;
// Each action has its own bit, so one boot can combine several with a bitwise or.
constexpr uint32_t kBreakpoint = 1u << 1;
constexpr uint32_t kUnmodelledMsr = 1u << 2;
constexpr uint32_t kDeadLoop = 1u << 3;
constexpr uint32_t kUnsupportedService = 1u << 4;
constexpr uint32_t kWriteUart = 1u << 5;
constexpr uint32_t kPauseForever = 1u << 6;
constexpr uint32_t kPauseTwice = 1u << 7;
constexpr uint32_t kPauseAsTheCollection = 1u << 8;

// Each test gets a fresh module and machine from this fixture, so state carries over between the
// boots of one test but not between tests.
class MachineTest : public ::testing::Test {
 protected:
  // The debug level serves as the probe's command word, and 0 requests no action.
  BootResult Boot(uint32_t actions, PoolFreeObserver observer = nullptr) {
    return machine_.BootDriver(module_, {.debug_level = actions, .pool_observer = observer});
  }

  DriverModule module_{ZORVANE_PROBE_MODULE};
  Machine machine_{testing::SmallMachine()};
};

TEST_F(MachineTest, BootReportsWhatTheDriverDid) {
  struct Case {
    const char* name;
    uint32_t actions;
    size_t leaks;
    uint64_t breakpoints;
    size_t faults;
    std::vector<std::string> unsupported_calls;
    std::string uart;
  };
  // The order matters: the "leak" boot leaves one block behind, and the next case still expects 0
  // leaks on the same machine.
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0, {}, ""},
      {"leak", kLeakAndFree, 1, 0, 0, {}, ""},
      {"breakpoint", kBreakpoint, 0, 1, 0, {}, ""},
      {"hardware fault", kUnmodelledMsr, 0, 0, 1, {}, ""},
      {"unsupported service", kUnsupportedService, 0, 0, 0, {"RaiseTPL"}, ""},
      {"UART output", kWriteUart, 0, 0, 0, {}, "ok\n"},
      {"all at once", kLeakAndFree | kBreakpoint | kWriteUart, 1, 1, 0, {}, "ok\n"},
  };
  // One machine for all: each result covers its own boot only.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const BootResult result = Boot(test.actions);
    // Breakpoints, hardware faults and unsupported calls are recorded while the boot carries on,
    // so the status stays EFI_SUCCESS in these cases.
    EXPECT_EQ(result.status, EFI_SUCCESS);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.leaks.size(), test.leaks);
    EXPECT_EQ(result.breakpoints, test.breakpoints);
    EXPECT_EQ(result.hardware_faults.size(), test.faults);
    EXPECT_EQ(result.unsupported_calls, test.unsupported_calls);
    EXPECT_EQ(result.uart_output, test.uart);
    EXPECT_TRUE(result.pool_errors.empty());
  }
}

TEST_F(MachineTest, LeaksAndFreedBlocksAreReportedWithTheirSizes) {
  std::vector<std::pair<size_t, std::string>> freed;
  const BootResult result = Boot(kLeakAndFree, [&](const PoolBlock& block, auto bytes) {
    // The contents are copied during the callback, so the comparison below does not depend on the
    // freed memory.
    freed.emplace_back(block.size, std::string(reinterpret_cast<const char*>(bytes.data()),
                                               bytes.size()));
  });
  ASSERT_EQ(result.leaks.size(), 1u);
  EXPECT_EQ(result.leaks[0].size, 24u);
  EXPECT_EQ(result.pool.live_blocks, 1u);
  // Both blocks were live at once: 24 leaked + 4 later freed = 28 bytes at the peak, with one
  // block left at the end.
  EXPECT_EQ(result.pool.peak_bytes, 28u);
  EXPECT_EQ(freed, (std::vector<std::pair<size_t, std::string>>{{4, "Zv9!"}}));
}

TEST_F(MachineTest, FailAllocationCountsTheBootsOwnCalls) {
  for (const char* boot : {"first", "second"}) {
    SCOPED_TRACE(boot);
    // Each boot makes two allocations. If the count ran on across boots, those of the second boot
    // would be numbers 3 and 4, and a fault set for number 2 would miss them.
    BootOptions options{.debug_level = kLeakAndFree, .pool_observer = nullptr,
                        .fail_allocation = 2};
    const BootResult result = machine_.BootDriver(module_, options);
    EXPECT_EQ(result.status, EFI_OUT_OF_RESOURCES);  // the probe's second allocation failed
    ASSERT_EQ(result.leaks.size(), 1u);
    EXPECT_EQ(result.leaks[0].size, 24u);
  }
  EXPECT_EQ(Boot(kLeakAndFree).status, EFI_SUCCESS);  // the fault was for those boots only
}

TEST_F(MachineTest, DeadLoopAbortsTheBootAndTheNextBootRuns) {
  const BootResult aborted = Boot(kDeadLoop);
  ASSERT_TRUE(aborted.aborted);
  EXPECT_THAT(*aborted.aborted, HasSubstr("processor 0 entered the dead loop"));
  // The abort must also release the module, because a load that was still alive would make this
  // boot's load fail.
  EXPECT_EQ(Boot(0).status, EFI_SUCCESS);
}

TEST_F(MachineTest, EndlessWaitAbortsTheBootAfterItsOwnSpan) {
  constexpr uint64_t kLimitUs = 1000;
  BootOptions options;
  options.debug_level = kPauseForever;
  options.stall_limit_us = kLimitUs;
  const BootResult stuck = machine_.BootDriver(module_, options);
  ASSERT_TRUE(stuck.aborted);
  EXPECT_THAT(*stuck.aborted, HasSubstr("still pausing 1000 us of virtual time"));

  // The span counts from each boot's start, however long the machine has been running.
  machine_.Hardware().Clock().Advance(10 * kLimitUs);
  // The clock now stands at least 10000 us further on, ten times the limit. Measured from the
  // machine's start, even this short wait would be aborted.
  options.debug_level = kPauseTwice;
  EXPECT_FALSE(machine_.BootDriver(module_, options).aborted);
}

// The driver waits 100 us on every processor: at the most processors a description may have,
// that is more than a fixed minute of virtual time, and the boot is making progress all along.
TEST(MachineStallWatchdog, ItsSpanGrowsWithTheProcessors) {
  const DriverModule module(ZORVANE_PROBE_MODULE);
  Machine largest(testing::SmallMachine(kMaximumDescribedProcessors));
  // No stall limit is passed, so the machine's own choice of span is what gets tested.
  const BootResult boot = largest.BootDriver(module, {.debug_level = kPauseAsTheCollection});
  // The message is dereferenced just when the expectation fails, which is when it exists.
  EXPECT_FALSE(boot.aborted) << *boot.aborted;
  EXPECT_EQ(boot.status, EFI_SUCCESS);
  // Shows that the boot really outlasted the default limit; without this, finishing unaborted
  // would prove little.
  EXPECT_GT(largest.Hardware().Clock().NowMicroseconds(), DebugTraps::kDefaultStallLimitUs);
}

// An aborted boot never reached its frees: what it held is reported apart, not as leaks.
TEST_F(MachineTest, AnAbortedBootsBlocksAreNotLeaks) {
  BootOptions options{.debug_level = kLeakAndFree | kPauseForever};
  options.stall_limit_us = 1000;
  const BootResult stuck = machine_.BootDriver(module_, options);
  ASSERT_TRUE(stuck.aborted);
  EXPECT_TRUE(stuck.leaks.empty());
  // A finished boot would list this 24-byte block under leaks. The probe's 4-byte block is absent
  // because it was freed before the pause began.
  ASSERT_EQ(stuck.held_when_aborted.size(), 1u);
  EXPECT_EQ(stuck.held_when_aborted[0].size, 24u);
}

TEST_F(MachineTest, PublishesTheProtocolsTheDriverLocates) {
  ScopedActiveFirmware active(machine_.Firmware());
  struct Case {
    const char* name;
    const EFI_GUID* guid;
    void* expected;
  };
  const Case cases[] = {
      {"HII database", &EFI_HII_DATABASE_PROTOCOL_GUID, machine_.Hii().DatabaseProtocol()},
      {"HII string", &EFI_HII_STRING_PROTOCOL_GUID, machine_.Hii().StringProtocol()},
      {"MP services", &EFI_MP_SERVICES_PROTOCOL_GUID, machine_.Firmware().MpServices()->Protocol()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Reset to null for each case, so a lookup that wrote nothing cannot pass with the previous
    // pointer.
    void* interface = nullptr;
    EXPECT_EQ(machine_.Firmware().BootServices()->LocateProtocol(test.guid, nullptr, &interface),
              EFI_SUCCESS);
    EXPECT_EQ(interface, test.expected);
  }
  void* routing = nullptr;
  EXPECT_EQ(machine_.Firmware().BootServices()->LocateProtocol(
                &EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, nullptr, &routing),
            EFI_SUCCESS);
  EXPECT_NE(routing, nullptr);
}

// Runs as the procedure of each started processor and appends to the caller's vector without a
// lock, so the calls must not overlap.
void EFIAPI RecordExecutingProcessor(void* argument) {
  static_cast<std::vector<uint32_t>*>(argument)->push_back(ExecutingProcessorIndex());
}

TEST(MachineMpTest, ApplicationProcessorsRunOnTheirOwnSimulatedProcessor) {
  Machine machine(testing::SmallMachine(4, /*disabled=*/2));
  EFI_MP_SERVICES_PROTOCOL* mp = machine.Firmware().MpServices()->Protocol();
  std::vector<uint32_t> ran_on;
  // TRUE asks for one processor at a time, which gives the list a fixed order and keeps the
  // appends apart. With no wait event the call blocks, so the list is complete on return.
  ASSERT_EQ(mp->StartupAllAPs(mp, &RecordExecutingProcessor, TRUE, nullptr, 0, &ran_on, nullptr),
            EFI_SUCCESS);
  // Of processors 0 to 3, 0 is the caller and 2 is disabled, which leaves 1 and 3. Afterwards the
  // executing index must be back at 0.
  EXPECT_EQ(ran_on, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(ExecutingProcessorIndex(), 0u);
  UINTN total = 0;
  UINTN enabled = 0;
  ASSERT_EQ(mp->GetNumberOfProcessors(mp, &total, &enabled), EFI_SUCCESS);
  // The total includes the disabled processor, and the enabled count includes the caller: 0, 1 and
  // 3.
  EXPECT_EQ(total, 4u);
  EXPECT_EQ(enabled, 3u);
}

TEST(MachineMpTest, NoMpServicesWhenTheDescriptionSaysSo) {
  MachineDescription description = testing::SmallMachine();
  // Changed before the machine is constructed from the description, so the protocol is absent from
  // the start.
  description.mp_services_present = false;
  Machine machine(description);
  ScopedActiveFirmware active(machine.Firmware());
  void* interface = nullptr;
  EXPECT_EQ(machine.Firmware().BootServices()->LocateProtocol(&EFI_MP_SERVICES_PROTOCOL_GUID,
                                                              nullptr, &interface),
            EFI_NOT_FOUND);
}

}  // namespace
}  // namespace zorvane::sim
