// Bus, device and function of a PCI function, and the register offsets of the standard
// configuration header (PCI Local Bus 3.0, section 6.1; PCI-to-PCI Bridge 1.2, section 3.2).
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace zorvane::sim {

struct PciLocation {
  uint8_t bus = 0;
  uint8_t device = 0;    // 0..31
  uint8_t function = 0;  // 0..7
  auto operator<=>(const PciLocation&) const = default;
};

[[nodiscard]] std::string ToString(const PciLocation& location);  // "bus:dev.fn", decimal

namespace pci {

constexpr uint32_t kConfigSpaceBytes = 4096;       // PCI Express extended configuration space
constexpr uint32_t kLegacyConfigSpaceBytes = 256;  // reachable through ports 0xCF8/0xCFC
constexpr uint8_t kMaxDevice = 31;
constexpr uint8_t kMaxFunction = 7;

// Type 0 and type 1 headers.
constexpr uint16_t kVendorId = 0x00;
constexpr uint16_t kDeviceId = 0x02;
constexpr uint16_t kCommand = 0x04;
constexpr uint16_t kStatus = 0x06;
constexpr uint16_t kRevisionId = 0x08;
constexpr uint16_t kClassCode = 0x09;  // 3 bytes: programming interface, subclass, base class
constexpr uint16_t kHeaderType = 0x0E;
constexpr uint16_t kBar0 = 0x10;
constexpr uint16_t kCapabilitiesPointer = 0x34;
constexpr uint32_t kBarCount = 6;

// Type 1 (PCI-to-PCI bridge) header.
constexpr uint16_t kPrimaryBus = 0x18;
constexpr uint16_t kSecondaryBus = 0x19;
constexpr uint16_t kSubordinateBus = 0x1A;
constexpr uint16_t kIoBase = 0x1C;
constexpr uint16_t kIoLimit = 0x1D;
constexpr uint16_t kMemoryBase = 0x20;
constexpr uint16_t kMemoryLimit = 0x22;
constexpr uint16_t kIoBaseUpper = 0x30;
constexpr uint16_t kIoLimitUpper = 0x32;

constexpr uint16_t kCommandIoSpace = 1u << 0;
constexpr uint16_t kCommandMemorySpace = 1u << 1;
constexpr uint16_t kCommandBusMaster = 1u << 2;
constexpr uint16_t kStatusCapabilitiesList = 1u << 4;

constexpr uint8_t kHeaderTypeDevice = 0x00;
constexpr uint8_t kHeaderTypeBridge = 0x01;

constexpr uint32_t kVendorIntel = 0x8086;

// Power management capability (PCI Bus Power Management Interface 1.2, section 3.2): the
// capability header sits 4 bytes below PMCSR, whose bits 1:0 hold the power state.
constexpr uint8_t kCapabilityIdPowerManagement = 0x01;
constexpr uint16_t kPmcsrFromCapability = 4;
constexpr uint16_t kPmcsrPowerStateMask = 0x0003;
constexpr uint16_t kLowestCapabilityOffset = 0x40;  // capabilities live after the header

}  // namespace pci
}  // namespace zorvane::sim
