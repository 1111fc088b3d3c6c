// Port and memory-mapped accesses of Platform/Arch/ArchPrimitives.h on the active simulated
// hardware's buses. Each holds the machine's bus mutex for the whole access (the devices take no
// locks of their own; see SimulatedHardware.h).
#include <mutex>

#include "Platform/Arch/ArchPrimitives.h"
#include "Simulator/Backend/ActiveMachine.h"

using zorvane::sim::AccessWidth;
using zorvane::sim::backend::RequireHardware;

namespace {

// The processor is looked up only for its check: a port access from a processor the machine lacks
// aborts here, before the lock is taken or a device sees it.
uint32_t PortRead(const char* primitive, UINT16 port, AccessWidth width) {
  (void)zorvane::sim::backend::RequireProcessor(primitive);
  zorvane::sim::SimulatedHardware& hardware = RequireHardware(primitive);
  // Held until the function returns, so the device has finished its read and any side effects by
  // then. Each primitive locks separately: an index write followed by a data read is two accesses,
  // and another processor may come between them.
  const std::lock_guard lock(hardware.BusMutex());
  return hardware.IoPorts().Read(port, width);
}

// Same order as PortRead: check, lock, access. The primitive's name is passed down so that an
// abort names the call the driver made.
void PortWrite(const char* primitive, UINT16 port, AccessWidth width, uint32_t value) {
  (void)zorvane::sim::backend::RequireProcessor(primitive);
  zorvane::sim::SimulatedHardware& hardware = RequireHardware(primitive);
  const std::lock_guard lock(hardware.BusMutex());
  hardware.IoPorts().Write(port, width, value);
}

// Goes to the memory bus instead of the ports and takes a full 64-bit address, where a port number
// has 16 bits.
uint32_t MemoryRead(const char* primitive, UINTN address, AccessWidth width) {
  (void)zorvane::sim::backend::RequireProcessor(primitive);
  zorvane::sim::SimulatedHardware& hardware = RequireHardware(primitive);
  const std::lock_guard lock(hardware.BusMutex());
  return hardware.Memory().Read(address, width);
}

void MemoryWrite(const char* primitive, UINTN address, AccessWidth width, uint32_t value) {
  (void)zorvane::sim::backend::RequireProcessor(primitive);
  zorvane::sim::SimulatedHardware& hardware = RequireHardware(primitive);
  const std::lock_guard lock(hardware.BusMutex());
  hardware.Memory().Write(address, width, value);
}

}  // namespace

// The shared helper returns 32 bits for each width; the cast keeps the low 8, so 0x1FF would
// become 0xFF.
UINT8 ArchIoRead8(UINT16 Port) {
  return static_cast<UINT8>(PortRead("ArchIoRead8", Port, AccessWidth::k8));
}
void ArchIoWrite8(UINT16 Port, UINT8 Value) {
  PortWrite("ArchIoWrite8", Port, AccessWidth::k8, Value);
}
UINT16 ArchIoRead16(UINT16 Port) {
  return static_cast<UINT16>(PortRead("ArchIoRead16", Port, AccessWidth::k16));
}
// Value widens to 32 bits with zeros above, so 0xFFFF arrives as 0x0000FFFF along with its width.
void ArchIoWrite16(UINT16 Port, UINT16 Value) {
  PortWrite("ArchIoWrite16", Port, AccessWidth::k16, Value);
}
UINT32 ArchIoRead32(UINT16 Port) { return PortRead("ArchIoRead32", Port, AccessWidth::k32); }
void ArchIoWrite32(UINT16 Port, UINT32 Value) {
  PortWrite("ArchIoWrite32", Port, AccessWidth::k32, Value);
}

UINT8 ArchMmioRead8(UINTN Address) {
  return static_cast<UINT8>(MemoryRead("ArchMmioRead8", Address, AccessWidth::k8));
}
// One 16-bit access, not two byte reads, so the bus is told the width the driver used.
UINT16 ArchMmioRead16(UINTN Address) {
  return static_cast<UINT16>(MemoryRead("ArchMmioRead16", Address, AccessWidth::k16));
}
UINT32 ArchMmioRead32(UINTN Address) {
  return MemoryRead("ArchMmioRead32", Address, AccessWidth::k32);
}
void ArchMmioWrite8(UINTN Address, UINT8 Value) {
  MemoryWrite("ArchMmioWrite8", Address, AccessWidth::k8, Value);
}
void ArchMmioWrite16(UINTN Address, UINT16 Value) {
  MemoryWrite("ArchMmioWrite16", Address, AccessWidth::k16, Value);
}
void ArchMmioWrite32(UINTN Address, UINT32 Value) {
  MemoryWrite("ArchMmioWrite32", Address, AccessWidth::k32, Value);
}
