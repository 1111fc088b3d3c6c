/*
 * Derives each processor's values from its index by arithmetic, so two neighbouring processors
 * always differ in all five fields set here.
 */
#include "Tests/Cpu/Dxe/Zorvane/VariedMachine.h"

#include <cstdint>
#include <utility>

namespace zorvane::test {

sim::MachineDescription VariedMachine(std::string name, size_t count) {
  sim::MachineDescription description;
  description.name = std::move(name);
  for (size_t n = 0; n < count; ++n) {
    // The cycles differ in length: processors 0 and 8 share platform id 0 and ratio 20, but get
    // percentages 90 and 98 and different microcode revisions.
    description.processors.push_back(sim::ProcessorDescription{
        .cpuid_signature = 0x000606A0 | static_cast<uint32_t>(n % 16),
        .platform_id = static_cast<uint64_t>(n % 8) << 50,
        .microcode_revision = 0x0D000390 + static_cast<uint32_t>(n),
        .nominal_ratio = static_cast<uint8_t>(20 + n % 8),
        .effective_percent = static_cast<uint32_t>(90 + n % 15),
    });
  }
  description.platform_records.platform_info_bus = 0x7E;
  description.llc_register = 2 << 9;  // LLC size code 2: "1.5"
  description.tsc_frequency_hz = 2'400'000'000;
  return description;
}

}  // namespace zorvane::test
