/*
 * Stores a function's registers as bytes with a parallel array of write masks, and builds the
 * accesses of every width from single bytes. Peek and Poke touch the stored bytes directly, while
 * ReadConfig and WriteConfig are the software path, which applies the masks and runs the hooks.
 * Constructors of derived devices use the Set and Add helpers, which go through Poke and so can
 * fill read-only bits.
 */
#include "Simulator/Hardware/PciFunction.h"

namespace zorvane::sim {

namespace {

// Bytes past the end of the space read as a master abort and take no writes; the buses never
// make such an access, but a test's Peek or Poke might.
constexpr uint8_t kBeyondSpace = 0xFF;

// Offsets arrive as 32-bit sums, so register 0xFFFF plus 1 is 0x10000 and is rejected instead of
// wrapping to offset 0.
bool InSpace(uint32_t offset) { return offset < pci::kConfigSpaceBytes; }

}  // namespace

uint32_t PciFunction::Peek(uint16_t reg, AccessWidth width) const {
  return ComposeBytes(width, [&](uint32_t index) {
    return InSpace(reg + index) ? bytes_[reg + index] : kBeyondSpace;
  });
}

void PciFunction::Poke(uint16_t reg, AccessWidth width, uint32_t value) {
  SplitBytes(width, value, [&](uint32_t index, uint8_t byte) {
    if (InSpace(reg + index)) {
      bytes_[reg + index] = byte;
    }
  });
}

// The mask replaces the earlier one for these bytes; it is not merged with it.
void PciFunction::SetWritable(uint16_t reg, AccessWidth width, uint32_t mask) {
  SplitBytes(width, mask, [&](uint32_t index, uint8_t byte) {
    if (InSpace(reg + index)) {
      writable_[reg + index] = byte;
    }
  });
}

uint32_t PciFunction::ReadConfig(uint16_t reg, AccessWidth width) {
  const uint32_t value = Peek(reg, width);
  hooks.Read(reg, static_cast<uint8_t>(ByteCount(width)), value);
  return value;
}

void PciFunction::WriteConfig(uint16_t reg, AccessWidth width, uint32_t value) {
  // The old value must be taken before the bytes change, since AfterConfigWrite compares it with
  // the new state.
  const uint32_t old_value = Peek(reg, width);
  SplitBytes(width, value, [&](uint32_t index, uint8_t byte) {
    if (!InSpace(reg + index)) {
      return;
    }
    const uint8_t mask = writable_[reg + index];
    // A stored 0x01 with mask 0xF0 turns a write of 0xFF into 0xF1.
    bytes_[reg + index] = static_cast<uint8_t>((bytes_[reg + index] & ~mask) | (byte & mask));
  });
  AfterConfigWrite(reg, width, old_value);
  // The hook runs last and gets the value as software wrote it, including bits the mask dropped.
  hooks.Write(reg, static_cast<uint8_t>(ByteCount(width)), value);
}

void PciFunction::SetIdentity(uint16_t vendor, uint16_t device, uint32_t class_code,
                              uint8_t header_type) {
  SetRegister(pci::kVendorId, AccessWidth::k16, vendor);
  SetRegister(pci::kDeviceId, AccessWidth::k16, device);
  // The 3-byte class code starts at the odd offset 0x09, so it is stored as a byte and a word:
  // 0x070002 puts 0x02 at 0x09 and 0x0700 at 0x0A.
  SetRegister(pci::kClassCode, AccessWidth::k8, class_code & 0xFF);
  SetRegister(pci::kClassCode + 1, AccessWidth::k16, class_code >> 8);
  SetRegister(pci::kHeaderType, AccessWidth::k8, header_type);
}

// A PMCSR at 0x44 puts the capability header at 0x40. The offset must leave the header clear of
// the standard registers and within reach of the one-byte capabilities pointer.
void PciFunction::AddPowerManagementCapability(uint16_t pmcsr_offset, uint8_t power_state) {
  const uint16_t capability = static_cast<uint16_t>(pmcsr_offset - pci::kPmcsrFromCapability);
  SetRegister(capability, AccessWidth::k8, pci::kCapabilityIdPowerManagement);
  SetRegister(capability + 1, AccessWidth::k8, 0);  // last capability
  SetRegister(capability + 2, AccessWidth::k16, 0x0003);  // PMC: version 1.2
  SetRegister(pmcsr_offset, AccessWidth::k16, power_state & pci::kPmcsrPowerStateMask);
  SetWritable(pmcsr_offset, AccessWidth::k16, pci::kPmcsrPowerStateMask);
  SetRegister(pci::kCapabilitiesPointer, AccessWidth::k8, capability);
  // Software follows the capabilities pointer only when this status bit is set; the OR keeps the
  // other status bits.
  SetRegister(pci::kStatus, AccessWidth::k16,
              Peek(pci::kStatus, AccessWidth::k16) | pci::kStatusCapabilitiesList);
}

}  // namespace zorvane::sim
