// One logical processor executing CPUID, RDMSR, WRMSR and RDTSC against its ProcessorModel
// (ProcessorModel.h: what the rows mean; IntelProcessorModel.h: the registers the machine's
// processors have). The model is shared by processors built from equal descriptions; the
// register values are each processor's own.
//
// Every instruction is recorded in the access log. RDMSR or WRMSR of an MSR the model lacks, or
// WRMSR of a read-only one, raises #GP: recorded in the fault log, the read returns 0 and the
// write is dropped. RDTSC reads IA32_TIME_STAMP_COUNTER.
//
// For tests: PeekMsr and PokeMsr read and set a value without side effects (no log, no hooks,
// no fault), and msr_hooks observe every RDMSR (with the value returned) and WRMSR (once the
// value is taken) that does not fault.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Simulator/Hardware/IntelProcessorModel.h"
#include "Simulator/Hardware/ProcessorModel.h"
#include "Simulator/Hardware/VirtualClock.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

class AccessLog;
class FaultLog;

// An RDMSR or WRMSR as a hook sees it: the value read, or the value written.
struct MsrInstruction {
  uint32_t index;
  uint64_t value;
};

struct MsrHooks {
  std::function<void(const MsrInstruction&)> on_read;
  std::function<void(const MsrInstruction&)> on_write;
};

class SimulatedProcessor {
 public:
  SimulatedProcessor(uint32_t index, const ProcessorDescription& description,
                     std::shared_ptr<const ProcessorModel> model, const VirtualClock& clock,
                     AccessLog& log, FaultLog& faults);

  CpuidRegisters Cpuid(uint32_t leaf);
  uint64_t ReadMsr(uint32_t index);
  void WriteMsr(uint32_t index, uint64_t value);
  [[nodiscard]] uint64_t ReadTsc() const { return PeekMsr(msr::kTimeStampCounter); }

  [[nodiscard]] bool Implements(uint32_t index) const;
  // The value a RDMSR would return now (0 for an MSR the model lacks).
  [[nodiscard]] uint64_t PeekMsr(uint32_t index) const;
  // Sets the value as the processor itself would (a counter counts on from it); throws
  // std::invalid_argument for an MSR the model lacks.
  void PokeMsr(uint32_t index, uint64_t value);
  // Whether the value was last set by WRMSR rather than by power-on or PokeMsr: what a register
  // whose write is a request to the processor (IA32_BIOS_SIGN_ID) looks at.
  [[nodiscard]] bool LastSetByWrmsr(uint32_t index) const;
  // The counting rate of an MSR (0 for one that holds its value, or that the model lacks).
  [[nodiscard]] uint64_t MsrRateHz(uint32_t index) const;

  [[nodiscard]] uint32_t Index() const { return index_; }
  [[nodiscard]] const ProcessorDescription& Description() const { return description_; }
  [[nodiscard]] const ProcessorModel& Model() const { return *model_; }

  MsrHooks msr_hooks;

 private:
  // One MSR's value on this processor: what was last set, and when (for a counting MSR).
  struct MsrValue {
    uint64_t base = 0;
    uint64_t set_at_us = 0;
    bool set_by_wrmsr = false;
  };

  [[nodiscard]] uint64_t ValueAt(size_t position) const;
  void Set(size_t position, uint64_t value, bool by_wrmsr);
  void GeneralProtection(const char* instruction, uint32_t index, const std::string& why);

  uint32_t index_;
  ProcessorDescription description_;
  std::shared_ptr<const ProcessorModel> model_;
  const VirtualClock* clock_;
  AccessLog* log_;
  FaultLog* faults_;
  std::vector<MsrValue> msr_values_;  // parallel to model_->msrs
};

}  // namespace zorvane::sim
