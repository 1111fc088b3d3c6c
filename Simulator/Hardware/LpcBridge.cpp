/*
 * Models the LPC bridge's decode registers and answers which ports it passes on. The constructor
 * loads the registers from the description, masked to the implemented bits, and opens those bits
 * to configuration writes. The accessors read the registers afresh on each call, so a driver's
 * write changes the routing from the next query on.
 */
#include "Simulator/Hardware/LpcBridge.h"

#include <array>

namespace zorvane::sim {
namespace {

constexpr uint16_t kDeviceIdC620Lpc = 0xA1C1;
constexpr uint32_t kClassIsaBridge = 0x060100;
constexpr uint16_t kAcpiBaseIoSpace = 0x0001;
// Bits 15:7 only, which keeps the ACPI base on a 128-byte boundary.
constexpr uint16_t kAcpiBaseWritable = 0xFF80;
constexpr uint8_t kAcpiControlWritable = 0x87;
// Covers the selectors used in ForwardsToLpc: bits 2:0, 6:4, 9:8 and 12.
constexpr uint16_t kIoDecodeRangesWritable = 0x1377;
// Bits 3:0 and 13:8, the ten enables that ForwardsToLpc tests.
constexpr uint16_t kDecodeEnablesWritable = 0x3F0F;

// IOD bits 2:0 (COM A) and 6:4 (COM B) choose one of these 8-byte ranges.
constexpr std::array<uint16_t, 8> kComRangeBases = {0x3F8, 0x2F8, 0x220, 0x228,
                                                     0x238, 0x2E8, 0x338, 0x3E8};
constexpr uint16_t kComRangeBytes = 8;
constexpr std::array<uint16_t, 3> kLptRangeBases = {0x378, 0x278, 0x3BC};

// The sum is computed as int, so a range ending at the top of the port space does not wrap.
bool InRange(uint16_t port, uint16_t first, uint16_t count) {
  return port >= first && port < first + count;
}

}  // namespace

LpcBridge::LpcBridge(const LpcBridgeDescription& description) {
  SetIdentity(pci::kVendorIntel, kDeviceIdC620Lpc, kClassIsaBridge, pci::kHeaderTypeDevice | 0x80);
  SetRegister(pci::kCommand, AccessWidth::k16, pci::kCommandIoSpace | pci::kCommandMemorySpace);
  // A description value of 0x0510 is stored as 0x0501: the low bits are cut and the I/O space
  // indicator is set. That indicator is left out of the writable mask, so it stays set when a
  // driver moves the base.
  SetRegister(lpc::kAcpiBase, AccessWidth::k16,
              (description.acpi_base & kAcpiBaseWritable) | kAcpiBaseIoSpace);
  SetWritable(lpc::kAcpiBase, AccessWidth::k16, kAcpiBaseWritable);
  SetRegister(lpc::kAcpiControl, AccessWidth::k8,
              description.acpi_decode_enabled ? lpc::kAcpiDecodeEnable : 0);
  SetWritable(lpc::kAcpiControl, AccessWidth::k8, kAcpiControlWritable);
  SetRegister(lpc::kIoDecodeRanges, AccessWidth::k16,
              description.io_decode_ranges & kIoDecodeRangesWritable);
  SetWritable(lpc::kIoDecodeRanges, AccessWidth::k16, kIoDecodeRangesWritable);
  SetRegister(lpc::kDecodeEnables, AccessWidth::k16,
              description.decode_enables & kDecodeEnablesWritable);
  SetWritable(lpc::kDecodeEnables, AccessWidth::k16, kDecodeEnablesWritable);
}

uint16_t LpcBridge::AcpiIoBase() const {
  return static_cast<uint16_t>(Peek(lpc::kAcpiBase, AccessWidth::k16) & lpc::kAcpiBaseAddressMask);
}

bool LpcBridge::AcpiDecodeEnabled() const {
  return (Peek(lpc::kAcpiControl, AccessWidth::k8) & lpc::kAcpiDecodeEnable) != 0;
}

uint16_t LpcBridge::IoDecodeRanges() const {
  return static_cast<uint16_t>(Peek(lpc::kIoDecodeRanges, AccessWidth::k16));
}

uint16_t LpcBridge::DecodeEnables() const {
  return static_cast<uint16_t>(Peek(lpc::kDecodeEnables, AccessWidth::k16));
}

// Any one enabled range that contains the port is enough, so overlapping ranges do no harm. With
// every enable clear nothing is forwarded.
bool LpcBridge::ForwardsToLpc(uint16_t port) const {
  const uint16_t ranges = IoDecodeRanges();
  const uint16_t enables = DecodeEnables();
  auto enabled = [&](unsigned bit) { return (enables & (1u << bit)) != 0; };

  // With ranges 0x0010, COM A has selector 0 and takes 0x3F8-0x3FF, while COM B below has selector
  // 1 and takes 0x2F8-0x2FF.
  if (enabled(0) && InRange(port, kComRangeBases[ranges & 0x7], kComRangeBytes)) {
    return true;
  }
  if (enabled(1) && InRange(port, kComRangeBases[(ranges >> 4) & 0x7], kComRangeBytes)) {
    return true;
  }
  // The two-bit selector can be 3, but the table has three entries. The size test must stay ahead
  // of the lookup; selector 3 then matches no port.
  if (enabled(2) && ((ranges >> 8) & 0x3) < kLptRangeBases.size() &&
      InRange(port, kLptRangeBases[(ranges >> 8) & 0x3], 8)) {
    return true;
  }
  if (enabled(3)) {
    // FDD: 0x3F0-0x3F5 and 0x3F7, or 0x370-0x375 and 0x377 with IOD bit 12 set.
    const uint16_t floppy = (ranges & (1u << 12)) ? 0x370 : 0x3F0;
    if (InRange(port, floppy, 6) || port == floppy + 7) {
      return true;
    }
  }
  if (enabled(8) && InRange(port, 0x200, 8)) {
    return true;
  }
  if (enabled(9) && InRange(port, 0x208, 8)) {
    return true;
  }
  if (enabled(10) && (port == 0x60 || port == 0x64)) {
    return true;
  }
  if (enabled(11) && (port == 0x62 || port == 0x66)) {
    return true;
  }
  if (enabled(12) && (port == 0x2E || port == 0x2F)) {
    return true;
  }
  return enabled(13) && (port == 0x4E || port == 0x4F);
}

}  // namespace zorvane::sim
