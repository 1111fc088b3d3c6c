// The LPC bridge, PCI 0:31:0 (Intel C620 series PCH datasheet, LPC interface configuration
// registers):
//   0x40 ABASE   ACPI I/O base, 16-bit, bits 15:7 writable, bit 0 hardwired 1 (I/O space)
//   0x44 ACNTL   bit 7 ACPI decode enable, bits 2:0 SCI interrupt select
//   0x80 IOD     I/O decode ranges: COM A bits 2:0, COM B bits 6:4, LPT bits 9:8, FDD bit 12
//   0x82 IOE     LPC enables: COM A 0, COM B 1, LPT 2, FDD 3, game ports 8-9, KBC 10, MC 11,
//                super-I/O config 0x2E/0x2F 12, 0x4E/0x4F 13
// ForwardsToLpc answers whether an I/O port is passed to the LPC bus (where the super-I/O sits)
// under the current decode registers.
#pragma once

#include <cstdint>

#include "Simulator/Hardware/PciFunction.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

namespace lpc {
constexpr PciLocation kLocation{0, 31, 0};
constexpr uint16_t kAcpiBase = 0x40;
constexpr uint16_t kAcpiControl = 0x44;
constexpr uint16_t kIoDecodeRanges = 0x80;
constexpr uint16_t kDecodeEnables = 0x82;
constexpr uint16_t kAcpiBaseAddressMask = 0xFF80;
constexpr uint8_t kAcpiDecodeEnable = 0x80;
}  // namespace lpc

class LpcBridge final : public PciFunction {
 public:
  explicit LpcBridge(const LpcBridgeDescription& description);

  [[nodiscard]] uint16_t AcpiIoBase() const;  // register 0x40 AND 0xFF80
  [[nodiscard]] bool AcpiDecodeEnabled() const;
  [[nodiscard]] uint16_t IoDecodeRanges() const;
  [[nodiscard]] uint16_t DecodeEnables() const;
  [[nodiscard]] bool ForwardsToLpc(uint16_t port) const;
};

}  // namespace zorvane::sim
