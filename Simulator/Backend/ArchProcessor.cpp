// Processor instructions of Platform/Arch/ArchPrimitives.h on the executing simulated processor.
// All but PAUSE hold the machine's bus mutex: the processor's registers are its own, but every
// instruction is recorded in the machine's access and fault logs, and the debug traps are
// shared. PAUSE takes no lock, since it may wait for the other processors of a concurrent run
// (ProcessorTimeline).
#include <mutex>

#include "Platform/Arch/ArchPrimitives.h"
#include "Simulator/Backend/ActiveMachine.h"

using zorvane::sim::backend::RequireHardware;
using zorvane::sim::backend::RequireProcessor;

namespace {

[[nodiscard]] std::unique_lock<std::mutex> LockBus(const char* primitive) {
  return std::unique_lock(RequireHardware(primitive).BusMutex());
}

}  // namespace

ArchCpuidResult ArchCpuid(UINT32 Leaf) {
  zorvane::sim::SimulatedProcessor& processor = RequireProcessor("ArchCpuid");
  const auto lock = LockBus("ArchCpuid");
  const zorvane::sim::CpuidRegisters registers = processor.Cpuid(Leaf);
  return {registers.eax, registers.ebx, registers.ecx, registers.edx};
}

UINT64 ArchReadMsr(UINT32 Index) {
  zorvane::sim::SimulatedProcessor& processor = RequireProcessor("ArchReadMsr");
  const auto lock = LockBus("ArchReadMsr");
  return processor.ReadMsr(Index);
}

void ArchWriteMsr(UINT32 Index, UINT64 Value) {
  zorvane::sim::SimulatedProcessor& processor = RequireProcessor("ArchWriteMsr");
  const auto lock = LockBus("ArchWriteMsr");
  processor.WriteMsr(Index, Value);
}

UINT64 ArchReadTsc() {
  zorvane::sim::SimulatedProcessor& processor = RequireProcessor("ArchReadTsc");
  const auto lock = LockBus("ArchReadTsc");
  return processor.ReadTsc();
}

void ArchPause() {
  (void)RequireProcessor("ArchPause");
  RequireHardware("ArchPause").Pause();
}

// The trap handlers run under the bus lock; one that throws releases it on the way out.
void ArchBreakpoint() {
  (void)RequireProcessor("ArchBreakpoint");
  const auto lock = LockBus("ArchBreakpoint");
  RequireHardware("ArchBreakpoint").Traps().Breakpoint(zorvane::sim::ExecutingProcessorIndex());
}

void ArchDeadLoop() {
  (void)RequireProcessor("ArchDeadLoop");
  const auto lock = LockBus("ArchDeadLoop");
  RequireHardware("ArchDeadLoop").Traps().DeadLoop(zorvane::sim::ExecutingProcessorIndex());
}
