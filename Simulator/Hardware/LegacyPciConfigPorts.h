// PCI configuration mechanism #1 (PCI Local Bus 3.0, section 3.2.2.3.2): a 32-bit write to 0xCF8
// sets CONFIG_ADDRESS (bit 31 enable, bus 23:16, device 15:11, function 10:8, register 7:2), and
// accesses of any width to 0xCFC..0xCFF reach that register plus the port's offset. Only a
// 32-bit access to 0xCF8 is CONFIG_ADDRESS; narrower ones pass on as ordinary port accesses. With
// the enable bit clear the data ports read all ones and ignore writes.
#pragma once

#include <cstdint>

#include "Simulator/Hardware/IoPortBus.h"

namespace zorvane::sim {

class PciConfigSpace;

class LegacyPciConfigPorts final : public IoPortDevice {
 public:
  static constexpr uint16_t kAddressPort = 0xCF8;
  static constexpr uint16_t kDataPort = 0xCFC;

  explicit LegacyPciConfigPorts(PciConfigSpace& config) : config_(&config) {}

  [[nodiscard]] bool DecodesPort(uint16_t port, AccessWidth width) const override;
  uint32_t ReadPort(uint16_t port, AccessWidth width) override;
  void WritePort(uint16_t port, AccessWidth width, uint32_t value) override;

  [[nodiscard]] uint32_t ConfigAddress() const { return address_; }

 private:
  PciConfigSpace* config_;
  uint32_t address_ = 0;
};

}  // namespace zorvane::sim
