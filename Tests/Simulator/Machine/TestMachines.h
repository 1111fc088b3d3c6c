// Machines the machine tests boot. Every value a test checks comes from here.
#pragma once

#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim::testing {

// `count` processors at ratio 20, processor `disabled` (if any) disabled; COM A decoded at 0x3F8
// (LPC bridge forwarding it, super-I/O logical device 3 active) so that writes to it are seen.
inline MachineDescription SmallMachine(size_t count = 3, std::optional<size_t> disabled = {}) {
  MachineDescription description;
  description.name = "small test machine";
  for (size_t index = 0; index < count; ++index) {
    description.processors.push_back(ProcessorDescription{
        .cpuid_signature = 0x000606A6,
        .platform_id = 0,
        .microcode_revision = 0x0D000390,
        .nominal_ratio = 20,
        .effective_percent = 100,
        .enabled = disabled != index,
    });
  }
  description.lpc_bridge.decode_enables = 0x0001;  // COM A range, 0x3F8 with ranges 0
  description.super_io.uart_a_activate = 0x01;
  return description;
}

}  // namespace zorvane::sim::testing
