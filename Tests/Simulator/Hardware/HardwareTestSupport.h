// Small helpers shared by the hardware tests: a description with one processor for tests that
// state every other value they rely on, and processor-side port, window and config accesses.
#pragma once

#include <string>

#include "Simulator/Hardware/SimulatedHardware.h"

namespace zorvane::sim::test {

// Lets hardware tests build a machine and touch it as a processor would. A test starts from the
// one-processor description, sets the fields it depends on, builds SimulatedHardware from it and
// then goes through the port or memory bus. Window accesses turn a PciLocation into a memory
// address first, while the legacy form yields a value that the caller must write to 0xCF8 before
// using the data ports.
inline MachineDescription OneProcessorMachine(std::string name) {
  MachineDescription description;
  description.name = std::move(name);
  description.processors.push_back({});
  return description;
}

inline uint8_t In8(SimulatedHardware& hw, uint16_t port) {
  return static_cast<uint8_t>(hw.IoPorts().Read(port, AccessWidth::k8));
}
inline uint16_t In16(SimulatedHardware& hw, uint16_t port) {
  return static_cast<uint16_t>(hw.IoPorts().Read(port, AccessWidth::k16));
}
inline uint32_t In32(SimulatedHardware& hw, uint16_t port) {
  return hw.IoPorts().Read(port, AccessWidth::k32);
}
inline void Out8(SimulatedHardware& hw, uint16_t port, uint8_t value) {
  hw.IoPorts().Write(port, AccessWidth::k8, value);
}
inline void Out16(SimulatedHardware& hw, uint16_t port, uint16_t value) {
  hw.IoPorts().Write(port, AccessWidth::k16, value);
}
inline void Out32(SimulatedHardware& hw, uint16_t port, uint32_t value) {
  hw.IoPorts().Write(port, AccessWidth::k32, value);
}

// Lays out 4 KiB per function: bus from bit 20, device from bit 15, function from bit 12. With
// pcie_base 0x80000000, register 0x10 of 1:0.0 is at 0x80100010.
inline uint64_t EcamAddress(SimulatedHardware& hw, PciLocation location, uint16_t reg) {
  return hw.Description().pcie_base + (uint64_t{location.bus} << 20) +
         (uint64_t{location.device} << 15) + (uint64_t{location.function} << 12) + reg;
}
inline uint32_t EcamRead(SimulatedHardware& hw, PciLocation location, uint16_t reg,
                         AccessWidth width) {
  return hw.Memory().Read(EcamAddress(hw, location, reg), width);
}
inline void EcamWrite(SimulatedHardware& hw, PciLocation location, uint16_t reg,
                      AccessWidth width, uint32_t value) {
  hw.Memory().Write(EcamAddress(hw, location, reg), width, value);
}

// CONFIG_ADDRESS for ports 0xCF8/0xCFC.
inline uint32_t LegacyConfigAddress(PciLocation location, uint16_t reg) {
  // Bit 31 enables the cycle. The mask drops the low two register bits, so the data port picks the
  // byte within the dword, and registers from 0x100 up can't be addressed. Register 0x82 of 0:31.0
  // gives 0x8000F880.
  return 0x80000000u | uint32_t{location.bus} << 16 | uint32_t{location.device} << 11 |
         uint32_t{location.function} << 8 | (reg & 0xFCu);
}

}  // namespace zorvane::sim::test
