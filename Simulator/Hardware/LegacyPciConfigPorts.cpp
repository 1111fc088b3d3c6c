/*
 * Implements the two-step access to configuration space: a write to the address port is latched,
 * and later data-port accesses are decoded from that latch and forwarded. The latch persists, so
 * one address write can serve several data accesses.
 */
#include "Simulator/Hardware/LegacyPciConfigPorts.h"

#include "Simulator/Hardware/PciConfigSpace.h"

namespace zorvane::sim {
namespace {

constexpr uint32_t kEnable = 1u << 31;
constexpr uint32_t kAddressWritableMask = 0x80FFFFFC;  // bits 30:24 and 1:0 are reserved

struct DecodedAddress {
  PciLocation location;
  uint16_t reg;
};

// With address 0x80010A84 and port 0xCFE this gives bus 1, device 1, function 2, register 0x84 + 2
// = 0x86. The cast to 8 bits drops the enable bit from the bus number.
DecodedAddress Decode(uint32_t address, uint16_t data_port) {
  return {{static_cast<uint8_t>(address >> 16), static_cast<uint8_t>((address >> 11) & 0x1F),
           static_cast<uint8_t>((address >> 8) & 0x07)},
          static_cast<uint16_t>((address & 0xFC) + (data_port - LegacyPciConfigPorts::kDataPort))};
}

}  // namespace

bool LegacyPciConfigPorts::DecodesPort(uint16_t port, AccessWidth width) const {
  if (port == kAddressPort) {
    return width == AccessWidth::k32;
  }
  // The access must end by 0xCFF: 16 bits at 0xCFE fit, at 0xCFF they do not.
  return port >= kDataPort && port + ByteCount(width) <= kDataPort + 4;
}

uint32_t LegacyPciConfigPorts::ReadPort(uint16_t port, AccessWidth width) {
  if (port == kAddressPort) {
    return address_;
  }
  if ((address_ & kEnable) == 0) {
    return AllOnes(width);
  }
  const DecodedAddress target = Decode(address_, port);
  return config_->Read(target.location, target.reg, width, ConfigMechanism::kLegacyPorts);
}

void LegacyPciConfigPorts::WritePort(uint16_t port, AccessWidth width, uint32_t value) {
  if (port == kAddressPort) {
    address_ = value & kAddressWritableMask;
    return;
  }
  if ((address_ & kEnable) == 0) {
    return;
  }
  const DecodedAddress target = Decode(address_, port);
  config_->Write(target.location, target.reg, width, value, ConfigMechanism::kLegacyPorts);
}

}  // namespace zorvane::sim
