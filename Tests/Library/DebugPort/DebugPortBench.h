// What the debug-port tests run on: a simulated machine made active for the test's scope, and a
// compact trace of its port accesses for order checks.
#pragma once

#include <string>
#include <vector>

#include "Library/DebugPort/DebugPortWait.h"
#include "Simulator/Hardware/SimulatedHardware.h"

namespace zorvane::test {

// One processor; the chipset as at power-on: the LPC bridge forwards nothing, so neither the
// super-I/O nor COM A answers until the platform hook has run.
[[nodiscard]] sim::MachineDescription PowerOnMachine();

// As the platform hook leaves a machine: the LPC bridge forwards COM A, COM B, the super-I/O
// pair and the keyboard controller, and the super-I/O's logical device 3 is active at 0x3F8.
[[nodiscard]] sim::MachineDescription ReachableComAMachine();

// Each bench starts as a boot does: the port not stalled.
struct DebugPortBench {
  explicit DebugPortBench(const sim::MachineDescription& description) : hardware(description) {
    mDebugPortStalled = false;
  }
  sim::SimulatedHardware hardware;
  sim::ScopedActiveHardware active{hardware};
};

// Port accesses in order, as "out8 3FB=80", "in8 3FD", "out32 CF8=8000F880"; reads leave out
// the value so a trace states what the code did, not what the device answered.
[[nodiscard]] std::vector<std::string> PortTrace(const sim::AccessLog& log);
[[nodiscard]] std::string PortRead(uint16_t port);
[[nodiscard]] std::string PortWrite(uint16_t port, uint32_t value, int bits = 8);

// Accesses that reached a UART register: any port access, or a memory access outside the PCI
// Express configuration window at window_base.
[[nodiscard]] std::vector<sim::AccessRecord> RegisterAccesses(const sim::AccessLog& log,
                                                              uint64_t window_base);

}  // namespace zorvane::test
