// Every access the processors made to the outside, in order: port I/O, configuration-space
// accesses (through ports 0xCF8/0xCFC or the memory-mapped window), other memory-mapped
// accesses, MSR accesses and CPUID. Tests read it to check what the driver did and in which
// order, and clear it between phases. A configuration access through ports 0xCF8/0xCFC appears as
// its port accesses followed by the configuration access they made; one through the window as
// the memory access followed by the configuration access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "Simulator/Hardware/PciLocation.h"

namespace zorvane::sim {

class VirtualClock;

enum class AccessKind : uint8_t { kPort, kPciConfig, kMemory, kMsr, kCpuid };
enum class AccessDirection : uint8_t { kRead, kWrite };
enum class ConfigMechanism : uint8_t { kNone, kLegacyPorts, kMemoryMapped };

struct AccessRecord {
  AccessKind kind = AccessKind::kPort;
  AccessDirection direction = AccessDirection::kRead;
  uint8_t bytes = 0;      // 1, 2, 4; 8 for MSRs; 0 for CPUID
  uint64_t address = 0;   // port, physical address, MSR index or CPUID leaf
  PciLocation location;   // configuration accesses only
  uint16_t reg = 0;       // configuration accesses only: register offset
  ConfigMechanism mechanism = ConfigMechanism::kNone;
  uint64_t value = 0;     // read: the value returned; write: the value written; CPUID: EAX
  uint32_t processor = 0;
  uint64_t time_us = 0;
};

class AccessLog {
 public:
  explicit AccessLog(const VirtualClock& clock) : clock_(&clock) {}

  // Each returns the record's slot. A read is recorded before the device answers, so that the
  // accesses the read causes follow it, and completed with SetValue once the value is known.
  using Slot = size_t;
  Slot RecordPort(AccessDirection direction, uint16_t port, uint8_t bytes, uint32_t value);
  Slot RecordMemory(AccessDirection direction, uint64_t address, uint8_t bytes, uint32_t value);
  Slot RecordConfig(AccessDirection direction, PciLocation location, uint16_t reg, uint8_t bytes,
                    uint32_t value, ConfigMechanism mechanism);
  Slot RecordMsr(AccessDirection direction, uint32_t index, uint64_t value);
  Slot RecordCpuid(uint32_t leaf, uint32_t eax);
  void SetValue(Slot slot, uint64_t value);

  [[nodiscard]] const std::vector<AccessRecord>& Records() const { return records_; }
  [[nodiscard]] std::vector<AccessRecord> Of(AccessKind kind) const;
  void Clear() { records_.clear(); }
  // Recording is on from power-on; a benchmark may turn it off.
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  Slot Append(AccessRecord record);

  const VirtualClock* clock_;
  bool enabled_ = true;
  std::vector<AccessRecord> records_;
};

// "out 0x3F8 8-bit 0x41", "cfg-read 0:31.0 +0x40 16-bit 0x401 (ecam)", "rdmsr 0x8B ..." -- for
// test diagnostics.
[[nodiscard]] std::string Describe(const AccessRecord& record);
std::ostream& operator<<(std::ostream& stream, const AccessRecord& record);

}  // namespace zorvane::sim
