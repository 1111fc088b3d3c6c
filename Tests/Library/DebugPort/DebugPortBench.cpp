/*
 * Builds the machine descriptions the debug-port tests start from and turns access logs into forms
 * they can compare. The reachable machine is the power-on one with the bridge and super-I/O
 * settings added. Traces and expected entries are matched as strings, so their formats must change
 * together.
 */
#include "Tests/Library/DebugPort/DebugPortBench.h"

#include <cstdio>

#include "Simulator/Hardware/EcamWindow.h"

namespace zorvane::test {

sim::MachineDescription PowerOnMachine() {
  sim::MachineDescription description;
  description.name = "debug port bench";
  description.processors.resize(1);
  return description;
}

sim::MachineDescription ReachableComAMachine() {
  sim::MachineDescription description = PowerOnMachine();
  description.lpc_bridge.io_decode_ranges = 0x1010;
  description.lpc_bridge.decode_enables = 0x040B;
  description.super_io.uart_a_activate = 0x01;
  return description;
}

std::string PortRead(uint16_t port) {
  char text[32];
  std::snprintf(text, sizeof text, "in8 %X", port);
  return text;
}

std::string PortWrite(uint16_t port, uint32_t value, int bits) {
  char text[40];
  std::snprintf(text, sizeof text, "out%d %X=%X", bits, port, value);
  return text;
}

std::vector<std::string> PortTrace(const sim::AccessLog& log) {
  std::vector<std::string> trace;
  for (const sim::AccessRecord& record : log.Of(sim::AccessKind::kPort)) {
    const auto port = static_cast<uint16_t>(record.address);
    if (record.direction == sim::AccessDirection::kRead) {
      char text[32];
      // The width comes from the record, so a wider read never equals a PortRead entry, which is
      // fixed at 8 bits.
      std::snprintf(text, sizeof text, "in%d %X", record.bytes * 8, port);
      trace.emplace_back(text);
    } else {
      trace.push_back(PortWrite(port, static_cast<uint32_t>(record.value), record.bytes * 8));
    }
  }
  return trace;
}

std::vector<sim::AccessRecord> RegisterAccesses(const sim::AccessLog& log, uint64_t window_base) {
  std::vector<sim::AccessRecord> found;
  for (const sim::AccessRecord& record : log.Records()) {
    // The lower bound is tested first, which keeps the unsigned subtraction from wrapping for
    // addresses below the window.
    const bool in_window = record.address >= window_base &&
                           record.address - window_base < sim::EcamWindow::kWindowBytes;
    if (record.kind == sim::AccessKind::kPort ||
        (record.kind == sim::AccessKind::kMemory && !in_window)) {
      found.push_back(record);
    }
  }
  return found;
}

}  // namespace zorvane::test
