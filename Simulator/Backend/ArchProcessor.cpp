// Processor instructions of Platform/Arch/ArchPrimitives.h on the executing simulated processor.
#include "Platform/Arch/ArchPrimitives.h"
#include "Simulator/Backend/ActiveMachine.h"

using zorvane::sim::backend::RequireHardware;
using zorvane::sim::backend::RequireProcessor;

ArchCpuidResult ArchCpuid(UINT32 Leaf) {
  const zorvane::sim::CpuidRegisters registers = RequireProcessor("ArchCpuid").Cpuid(Leaf);
  return {registers.eax, registers.ebx, registers.ecx, registers.edx};
}

UINT64 ArchReadMsr(UINT32 Index) { return RequireProcessor("ArchReadMsr").ReadMsr(Index); }

void ArchWriteMsr(UINT32 Index, UINT64 Value) {
  RequireProcessor("ArchWriteMsr").WriteMsr(Index, Value);
}

UINT64 ArchReadTsc() { return RequireProcessor("ArchReadTsc").ReadTsc(); }

void ArchPause() {
  (void)RequireProcessor("ArchPause");
  RequireHardware("ArchPause").Pause();
}

void ArchBreakpoint() {
  (void)RequireProcessor("ArchBreakpoint");
  RequireHardware("ArchBreakpoint").Traps().Breakpoint(zorvane::sim::ExecutingProcessorIndex());
}

void ArchDeadLoop() {
  (void)RequireProcessor("ArchDeadLoop");
  RequireHardware("ArchDeadLoop").Traps().DeadLoop(zorvane::sim::ExecutingProcessorIndex());
}
