// Faults the hardware raised instead of crashing the host: a #GP on an MSR nobody models, an
// access to a physical address nothing decodes, a misaligned configuration access. A boot that
// behaved leaves the list empty, which tests assert.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::sim {

enum class FaultKind : uint8_t {
  kGeneralProtection,  // RDMSR/WRMSR of an MSR the processor does not implement, or read-only
  kUnmappedMemory,     // physical address that no device decodes
  kMisalignedAccess,   // configuration access not naturally aligned, or crossing a function
};

struct HardwareFault {
  FaultKind kind;
  uint32_t processor;
  std::string message;
};

class FaultLog {
 public:
  void Record(FaultKind kind, std::string message);
  [[nodiscard]] const std::vector<HardwareFault>& Faults() const { return faults_; }
  [[nodiscard]] bool Empty() const { return faults_.empty(); }
  void Clear() { faults_.clear(); }
  // One line per fault, for assertion messages.
  [[nodiscard]] std::string Describe() const;

 private:
  std::vector<HardwareFault> faults_;
};

}  // namespace zorvane::sim
