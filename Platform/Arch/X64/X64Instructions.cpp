// The instruction primitives for x86-64 firmware (Intel SDM volume 2 for each instruction).
// Firmware image only: the host build takes them from the simulator.
#include "Platform/Arch/ArchPrimitives.h"

ArchCpuidResult ArchCpuid(UINT32 Leaf) {
  ArchCpuidResult Result;
  // Sub-leaf 0 in ECX, so that leaves with sub-leaves answer their first one.
  __asm__ volatile("cpuid"
                   : "=a"(Result.Eax), "=b"(Result.Ebx), "=c"(Result.Ecx), "=d"(Result.Edx)
                   : "a"(Leaf), "c"(0));
  return Result;
}

UINT64 ArchReadMsr(UINT32 Index) {
  UINT32 Low;
  UINT32 High;
  __asm__ volatile("rdmsr" : "=a"(Low), "=d"(High) : "c"(Index));
  return (static_cast<UINT64>(High) << 32) | Low;
}

void ArchWriteMsr(UINT32 Index, UINT64 Value) {
  __asm__ volatile("wrmsr"
                   :
                   : "c"(Index), "a"(static_cast<UINT32>(Value)),
                     "d"(static_cast<UINT32>(Value >> 32))
                   : "memory");
}

UINT64 ArchReadTsc() {
  UINT32 Low;
  UINT32 High;
  __asm__ volatile("rdtsc" : "=a"(Low), "=d"(High));
  return (static_cast<UINT64>(High) << 32) | Low;
}

void ArchPause() { __asm__ volatile("pause" ::: "memory"); }

UINT8 ArchIoRead8(UINT16 Port) {
  UINT8 Value;
  __asm__ volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

void ArchIoWrite8(UINT16 Port, UINT8 Value) {
  __asm__ volatile("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

UINT16 ArchIoRead16(UINT16 Port) {
  UINT16 Value;
  __asm__ volatile("inw %w1, %w0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

void ArchIoWrite16(UINT16 Port, UINT16 Value) {
  __asm__ volatile("outw %w0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

UINT32 ArchIoRead32(UINT16 Port) {
  UINT32 Value;
  __asm__ volatile("inl %w1, %0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

void ArchIoWrite32(UINT16 Port, UINT32 Value) {
  __asm__ volatile("outl %0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

// Volatile accesses of exactly the register's width: the compiler may neither merge, split,
// reorder nor drop them.
UINT8 ArchMmioRead8(UINTN Address) { return *reinterpret_cast<volatile const UINT8*>(Address); }

UINT16 ArchMmioRead16(UINTN Address) {
  return *reinterpret_cast<volatile const UINT16*>(Address);
}

UINT32 ArchMmioRead32(UINTN Address) {
  return *reinterpret_cast<volatile const UINT32*>(Address);
}

void ArchMmioWrite8(UINTN Address, UINT8 Value) {
  *reinterpret_cast<volatile UINT8*>(Address) = Value;
}

void ArchMmioWrite16(UINTN Address, UINT16 Value) {
  *reinterpret_cast<volatile UINT16*>(Address) = Value;
}

void ArchMmioWrite32(UINTN Address, UINT32 Value) {
  *reinterpret_cast<volatile UINT32*>(Address) = Value;
}

void ArchBreakpoint() { __asm__ volatile("int3" ::: "memory"); }

// Spins until a debugger clears the flag (or moves the instruction pointer on); the volatile
// load keeps the compiler from turning the loop into one it may assume never ends.
void ArchDeadLoop() {
  volatile BOOLEAN Spinning = TRUE;
  while (Spinning) {
    __asm__ volatile("pause" ::: "memory");
  }
}
