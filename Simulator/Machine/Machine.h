// A whole simulated machine: hardware, firmware and HII database, composed from one
// description. BootDriver loads the driver module afresh, runs its image entry on the bootstrap
// processor, and reports what the boot left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Simulator/Firmware/HiiConfigRouting.h"
#include "Simulator/Firmware/SimulatedFirmware.h"
#include "Simulator/Hardware/SimulatedHardware.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Simulator/Machine/DriverModule.h"
#include "Simulator/Machine/HardwareProcessorSet.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

// Thrown from the machine's debug traps to unwind a boot that cannot go on (a dead loop, a driver
// stuck pausing). BootDriver catches it and reports the reason; a unit test that calls driver
// code directly sees it as a failure with that reason.
class BootAbortedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BootOptions {
  // Written into the module's PcdDebugPatchableLevel before the entry runs, as a debugger would.
  std::optional<uint32_t> debug_level{};
  // Sees every block the driver frees, with its bytes, just before release.
  PoolFreeObserver pool_observer{};
  // The k-th AllocatePool call of this boot (1-based) fails with EFI_OUT_OF_RESOURCES. For the
  // boot it replaces the description's fault (which counts from the machine's first call).
  std::optional<uint64_t> fail_allocation{};
  // Virtual time the boot may take before a wait counts as stuck and the boot is aborted;
  // without it, StallSpanFor the machine's description.
  std::optional<uint64_t> stall_limit_us{};
};

// Virtual time a boot of the driver on `description` may take before a wait counts as stuck: a
// minute, and a millisecond more per processor. The driver waits 100 us on every processor, so
// at 2^20 processors a fixed minute would abort a boot that is making progress.
[[nodiscard]] uint64_t StallSpanFor(const MachineDescription& description);

struct BootResult {
  EFI_STATUS status = EFI_SUCCESS;  // what ImageEntry returned; meaningless when aborted
  // Set when the boot could not go on (a dead loop, a driver stuck pausing): why.
  std::optional<std::string> aborted;
  PoolStatistics pool;                         // the pool after the boot
  std::vector<PoolBlock> leaks;                // blocks allocated by this boot and still live
  // When the boot was aborted: the blocks it still held. The driver never got to free them, so
  // they are not leaks (`leaks` stays empty).
  std::vector<PoolBlock> held_when_aborted;
  std::vector<PoolError> pool_errors;          // misuse during this boot
  std::vector<PoolBlock> other_type_allocations;  // not EfiBootServicesData, during this boot
  std::string uart_output;                     // what COM A transmitted during this boot
  uint64_t breakpoints = 0;                    // INT3s executed during this boot
  std::vector<HardwareFault> hardware_faults;  // faults raised during this boot
  std::vector<std::string> unsupported_calls;  // unmodelled firmware entries called
};

class Machine {
 public:
  explicit Machine(MachineDescription description);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  BootResult BootDriver(const DriverModule& driver, const BootOptions& options = {});

  // Gives the driver `span_us` (default: StallSpanFor the description) of virtual time from now
  // before a wait counts as stuck (it then aborts the boot); BootDriver does this at its start.
  void ArmStallWatchdog(std::optional<uint64_t> span_us = std::nullopt);

  [[nodiscard]] const MachineDescription& Description() const { return description_; }
  [[nodiscard]] SimulatedHardware& Hardware() { return hardware_; }
  [[nodiscard]] SimulatedFirmware& Firmware() { return firmware_; }
  [[nodiscard]] SimulatedHiiDatabase& Hii() { return hii_; }

 private:
  MachineDescription description_;
  SimulatedHardware hardware_;
  HardwareProcessorSet processors_;
  SimulatedFirmware firmware_;
  SimulatedHiiDatabase hii_;
  UnsupportedHiiConfigRoutingProtocol config_routing_;
};

}  // namespace zorvane::sim
