// What a processor implements, as data: its model-specific registers and its CPUID leaves.
// SimulatedProcessor executes RDMSR, WRMSR, RDTSC and CPUID against a model; a model is built
// from a processor's description (IntelProcessorModel.h builds the one the machine's processors
// are). Adding a register or a leaf is a row in the builder; a register whose write, or a leaf
// whose execution, does more than set or return values names one effect function.
//
// Every MSR of a model holds a 64-bit value that starts at power_on_value. With rate_hz 0 it
// keeps what was last set; otherwise it counts on the virtual clock at rate_hz from the value
// last set (floor(elapsed_us x rate_hz / 10^6) ticks, exact at whole-MHz rates). A read-only MSR
// refuses WRMSR with #GP and keeps its value; an MSR the model does not list raises #GP on RDMSR
// (which reads 0) and on WRMSR (which is dropped). A leaf the model does not list reads as
// zeros.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane::sim {

class SimulatedProcessor;

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;

  friend bool operator==(const CpuidRegisters&, const CpuidRegisters&) = default;
};

enum class MsrAccess : uint8_t { kReadWrite, kReadOnly };

// What a WRMSR does besides setting the register's value (a write that moves another register,
// or starts something on the processor). Called once the value is taken.
using MsrWriteEffect = void (*)(SimulatedProcessor& processor, uint64_t written);

struct MsrDefinition {
  uint32_t index = 0;
  const char* name = "";  // the manual's name, for fault reports
  MsrAccess access = MsrAccess::kReadWrite;
  uint64_t power_on_value = 0;
  uint64_t rate_hz = 0;  // 0: holds its value; otherwise counts on the virtual clock
  MsrWriteEffect write_effect = nullptr;

  friend bool operator==(const MsrDefinition&, const MsrDefinition&) = default;
};

// A register that keeps what software writes.
[[nodiscard]] constexpr MsrDefinition StoredMsr(uint32_t index, const char* name,
                                                uint64_t power_on_value = 0,
                                                MsrWriteEffect write_effect = nullptr) {
  return {index, name, MsrAccess::kReadWrite, power_on_value, 0, write_effect};
}
// A register whose value is fixed by the part; WRMSR raises #GP.
[[nodiscard]] constexpr MsrDefinition ReadOnlyMsr(uint32_t index, const char* name,
                                                  uint64_t value) {
  return {index, name, MsrAccess::kReadOnly, value, 0, nullptr};
}
// A free-running counter that software may load; it counts on from the value written.
[[nodiscard]] constexpr MsrDefinition CounterMsr(uint32_t index, const char* name,
                                                 uint64_t rate_hz) {
  return {index, name, MsrAccess::kReadWrite, 0, rate_hz, nullptr};
}
// A free-running counter software can only read.
[[nodiscard]] constexpr MsrDefinition ReadOnlyCounterMsr(uint32_t index, const char* name,
                                                         uint64_t rate_hz) {
  return {index, name, MsrAccess::kReadOnly, 0, rate_hz, nullptr};
}

// What executing a leaf does besides returning its registers: fields that belong to the
// executing processor (its APIC ID), and loads into its MSRs. Called before the leaf is
// recorded in the access log, with the model's registers in `result`.
using CpuidEffect = void (*)(SimulatedProcessor& processor, CpuidRegisters& result);

struct CpuidLeafDefinition {
  uint32_t leaf = 0;
  CpuidRegisters registers;
  CpuidEffect effect = nullptr;

  friend bool operator==(const CpuidLeafDefinition&, const CpuidLeafDefinition&) = default;
};

// Leaf 0's vendor identification string, 12 ASCII characters in EBX, EDX, ECX (Intel SDM
// Vol. 2A, CPUID, "Basic CPUID Information"). EAX, the highest basic leaf, is set by
// FinishProcessorModel.
[[nodiscard]] CpuidLeafDefinition VendorLeaf(std::string_view vendor);

namespace cpuid {
constexpr uint32_t kVendorLeaf = 0;
constexpr uint32_t kVersionLeaf = 1;
constexpr uint32_t kExtendedRangeLeaf = 0x80000000;  // EAX: highest extended leaf
}  // namespace cpuid

struct ProcessorModel {
  std::vector<MsrDefinition> msrs;          // one row per index, in any order
  std::vector<CpuidLeafDefinition> leaves;  // one row per leaf, in any order

  // The row of an MSR or a leaf; null when the model lacks it.
  [[nodiscard]] const MsrDefinition* FindMsr(uint32_t index) const;
  [[nodiscard]] const CpuidLeafDefinition* FindLeaf(uint32_t leaf) const;
  // Position of an MSR's row in msrs (the processor keeps its value at the same position), or
  // msrs.size() when the model lacks it.
  [[nodiscard]] size_t MsrPosition(uint32_t index) const;

  friend bool operator==(const ProcessorModel&, const ProcessorModel&) = default;
};

// The model with EAX of leaf 0 and of leaf 0x80000000 (when listed) set to the highest basic
// and extended leaf it lists, so that a row added for a new leaf is announced with it. Throws
// std::invalid_argument naming the index when an MSR or a leaf is listed twice.
[[nodiscard]] ProcessorModel FinishProcessorModel(ProcessorModel model);

}  // namespace zorvane::sim
