// One PCI function's 4 KiB configuration space: register bytes, a mask of the bits software may
// write (the others are read-only), and virtual side effects for the functions that need them.
// Derived devices build their header in the constructor with SetRegister/SetWritable.
#pragma once

#include <array>
#include <cstdint>

#include "Simulator/Hardware/AccessWidth.h"
#include "Simulator/Hardware/DeviceHooks.h"
#include "Simulator/Hardware/PciLocation.h"

namespace zorvane::sim {

class PciFunction {
 public:
  PciFunction() = default;
  virtual ~PciFunction() = default;
  PciFunction(const PciFunction&) = delete;
  PciFunction& operator=(const PciFunction&) = delete;

  // Software accesses (configuration reads and writes); reg + width stays within the space.
  uint32_t ReadConfig(uint16_t reg, AccessWidth width);
  void WriteConfig(uint16_t reg, AccessWidth width, uint32_t value);

  // Side-effect free: the stored bytes, whatever the masks say.
  [[nodiscard]] uint32_t Peek(uint16_t reg, AccessWidth width) const;
  void Poke(uint16_t reg, AccessWidth width, uint32_t value);

  // A bridge passes configuration cycles for buses behind it to the functions there.
  [[nodiscard]] virtual PciFunction* RouteDownstream(const PciLocation& /*location*/) {
    return nullptr;
  }

  DeviceHooks hooks;

 protected:
  void SetRegister(uint16_t reg, AccessWidth width, uint32_t value) { Poke(reg, width, value); }
  void SetWritable(uint16_t reg, AccessWidth width, uint32_t mask);
  void SetIdentity(uint16_t vendor, uint16_t device, uint32_t class_code, uint8_t header_type);
  // A power management capability whose PMCSR lies at pmcsr_offset, as the only capability.
  void AddPowerManagementCapability(uint16_t pmcsr_offset, uint8_t power_state);

  // Called after a write changed the stored bytes: old_value is what the written bytes held.
  virtual void AfterConfigWrite(uint16_t /*reg*/, AccessWidth /*width*/, uint32_t /*old_value*/) {}

 private:
  std::array<uint8_t, pci::kConfigSpaceBytes> bytes_{};
  std::array<uint8_t, pci::kConfigSpaceBytes> writable_{};
};

}  // namespace zorvane::sim
