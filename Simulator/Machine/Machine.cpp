/*
 * Builds a machine from its description and runs driver boots on it. Hardware, firmware and HII
 * state outlive a boot, so BootDriver notes the counters and list lengths first, runs the module's
 * entry, and reports only what was added since. The handlers set on the debug traps end a stuck
 * boot by throwing BootAbortedError through the driver's frames; BootDriver turns that into
 * result.aborted.
 */
#include "Simulator/Machine/Machine.h"

#include <algorithm>

namespace zorvane::sim {

namespace {

template <typename Item>
std::vector<Item> From(const std::vector<Item>& items, size_t first) {
  // Clamping `first` gives an empty result when the list is shorter than that. With 2 items before
  // the boot and 5 after, the last 3 are copied.
  return {items.begin() + static_cast<std::ptrdiff_t>(std::min(first, items.size())), items.end()};
}

}  // namespace

// Members are built in the order the class declares them, which matters here: processors_ refers
// to hardware_, and firmware_ receives a pointer to processors_.
Machine::Machine(MachineDescription description)
    : description_(std::move(description)),
      hardware_(description_),
      processors_(hardware_),
      firmware_(description_, &processors_) {
  firmware_.InstallProtocol(EFI_HII_DATABASE_PROTOCOL_GUID, hii_.DatabaseProtocol());
  firmware_.InstallProtocol(EFI_HII_STRING_PROTOCOL_GUID, hii_.StringProtocol());
  firmware_.InstallProtocol(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &config_routing_);

  hardware_.Traps().SetDeadLoopHandler([](uint32_t processor) {
    throw BootAbortedError("processor " + std::to_string(processor) +
                           " entered the dead loop (ArchDeadLoop): the boot cannot continue");
  });
  ArmStallWatchdog();
}

uint64_t StallSpanFor(const MachineDescription& description) {
  constexpr uint64_t kAllowancePerProcessorUs = 1'000;
  // For 2^20 processors the allowance alone is 1,048,576,000 us, about 17.5 minutes.
  return DebugTraps::kDefaultStallLimitUs +
         kAllowancePerProcessorUs * static_cast<uint64_t>(description.processors.size());
}

void Machine::ArmStallWatchdog(std::optional<uint64_t> requested_span_us) {
  const uint64_t span_us = requested_span_us.value_or(StallSpanFor(description_));
  // The limit is a point on the machine's clock: each boot gets the whole span from its start.
  const uint64_t start_us = hardware_.Clock().NowMicroseconds();
  hardware_.Traps().SetStallLimit(start_us + span_us, [span_us](uint32_t processor) {
    throw BootAbortedError("processor " + std::to_string(processor) + " was still pausing " +
                           std::to_string(span_us) +
                           " us of virtual time after the boot began: the driver is stuck in a "
                           "wait loop");
  });
}

BootResult Machine::BootDriver(const DriverModule& driver, const BootOptions& options) {
  SimulatedPool& pool = firmware_.Pool();
  const PoolStatistics pool_before = pool.Statistics();
  const size_t errors_before = pool.Errors().size();
  const size_t other_types_before = pool.OtherTypeAllocations().size();
  const size_t uart_before = hardware_.ComA().Transmitted().size();
  const uint64_t breakpoints_before = hardware_.Traps().BreakpointCount();
  const size_t faults_before = hardware_.Faults().Faults().size();
  const size_t unsupported_before = firmware_.UnsupportedCalls().size();

  BootResult result;
  ArmStallWatchdog(options.stall_limit_us);
  {
    // Declared before the scopes below, so it is destroyed after them: the module is unloaded once
    // the hardware and firmware are no longer active.
    LoadedDriverModule module = driver.Load();
    if (options.debug_level) {
      *module.DebugPatchableLevel() = *options.debug_level;
    }
    pool.SetFreeObserver(options.pool_observer);
    if (options.fail_allocation) {
      // The pool counts calls from the machine's first one. After 40 earlier calls, a
      // fail_allocation of 3 names call 43.
      pool.FailAllocation(pool_before.allocation_calls + *options.fail_allocation);
    }
    ScopedActiveHardware active_hardware(hardware_);
    ScopedActiveFirmware active_firmware(firmware_);
    ScopedExecutingProcessor bootstrap(kBootstrapProcessor);
    try {
      result.status = module.ImageEntry()(firmware_.ImageHandle(), firmware_.SystemTable());
    } catch (const BootAbortedError& abort) {
      result.aborted = abort.what();
    }
    pool.SetFreeObserver(nullptr);
    if (options.fail_allocation) {
      // Puts the description's own fault back for later boots.
      pool.FailAllocation(description_.faults.fail_allocation);
    }
  }

  result.pool = pool.Statistics();
  std::vector<PoolBlock>& left = result.aborted ? result.held_when_aborted : result.leaks;
  for (const PoolBlock& block : pool.LiveBlocks()) {
    // Numbers run on across boots, so a higher number than the count noted at the start marks a
    // block of this boot; older live blocks are not reported again.
    if (block.allocation_number > pool_before.allocation_calls) {
      left.push_back(block);
    }
  }
  result.pool_errors = From(pool.Errors(), errors_before);
  result.other_type_allocations = From(pool.OtherTypeAllocations(), other_types_before);
  result.uart_output = hardware_.ComA().Transmitted().substr(uart_before);
  result.breakpoints = hardware_.Traps().BreakpointCount() - breakpoints_before;
  result.hardware_faults = From(hardware_.Faults().Faults(), faults_before);
  result.unsupported_calls = From(firmware_.UnsupportedCalls(), unsupported_before);
  return result;
}

}  // namespace zorvane::sim
