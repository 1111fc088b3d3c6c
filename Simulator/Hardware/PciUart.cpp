/*
 * Presents a UART through BARs whose decoding depends on live configuration state. The constructor
 * turns the description's BAR values into registers with size masks. DecodedBase then checks power
 * state, command enable and every upstream bridge on each call, so moving a BAR or closing a
 * bridge window needs no notification. AfterConfigWrite watches the PMCSR and resets the UART when
 * it wakes.
 */
#include "Simulator/Hardware/PciUart.h"

#include "Simulator/Hardware/PciBridge.h"

namespace zorvane::sim {
namespace {

constexpr uint16_t kDeviceIdPciUart = 0x9D66;
constexpr uint32_t kClassSerial16550 = 0x070002;
// The sizes are powers of two, so the masks come to 0xFFFFFFF8 for I/O and 0xFFFFF000 for memory.
constexpr uint32_t kIoBarAddressMask = ~(pciuart::kIoBarBytes - 1);
constexpr uint32_t kMemoryBarAddressMask = ~(pciuart::kMemoryBarBytes - 1);
constexpr uint16_t kCommandWritable =
    pci::kCommandIoSpace | pci::kCommandMemorySpace | pci::kCommandBusMaster;

uint16_t BarRegister(uint32_t index) { return static_cast<uint16_t>(pci::kBar0 + 4 * index); }

}  // namespace

PciUart::PciUart(const PciUartDescription& description, std::vector<const PciBridge*> upstream)
    : upstream_(std::move(upstream)), pmcsr_offset_(description.pmcsr_offset) {
  SetIdentity(pci::kVendorIntel, kDeviceIdPciUart, kClassSerial16550, pci::kHeaderTypeDevice);
  SetWritable(pci::kCommand, AccessWidth::k16, kCommandWritable);
  for (uint32_t index = 0; index < description.bars.size(); ++index) {
    const uint32_t initial = description.bars[index];
    // Bit 0 of the initial value fixes the BAR's kind for good, since the write mask leaves that
    // bit out.
    const bool is_io = (initial & pciuart::kBarIoSpace) != 0;
    bar_is_io_.push_back(is_io);
    const uint32_t mask = is_io ? kIoBarAddressMask : kMemoryBarAddressMask;
    // An initial I/O value of 0xE005 is stored as 0xE001. After software writes all ones, the
    // register reads 0xFFFFFFF9, from which it works out a size of 8.
    SetRegister(BarRegister(index), AccessWidth::k32,
                (initial & mask) | (is_io ? pciuart::kBarIoSpace : 0));
    SetWritable(BarRegister(index), AccessWidth::k32, mask);
  }
  if (pmcsr_offset_ != 0) {
    AddPowerManagementCapability(pmcsr_offset_, description.power_state);
  }
}

uint64_t PciUart::BarAddress(uint32_t index) const {
  const uint32_t value = Peek(BarRegister(index), AccessWidth::k32);
  return bar_is_io_.at(index) ? (value & kIoBarAddressMask) : (value & kMemoryBarAddressMask);
}

uint8_t PciUart::PowerState() const {
  return pmcsr_offset_ == 0
             ? 0
             : static_cast<uint8_t>(Peek(pmcsr_offset_, AccessWidth::k16) &
                                    pci::kPmcsrPowerStateMask);
}

std::optional<uint64_t> PciUart::DecodedBase(uint32_t index) const {
  // The index test must come first because bar_is_io_[index] below is unchecked.
  if (index >= BarCount() || PowerState() != 0) {
    return std::nullopt;
  }
  const bool is_io = bar_is_io_[index];
  const uint16_t enable = is_io ? pci::kCommandIoSpace : pci::kCommandMemorySpace;
  if ((Peek(pci::kCommand, AccessWidth::k16) & enable) == 0) {
    return std::nullopt;
  }
  const uint64_t base = BarAddress(index);
  const uint64_t bytes = is_io ? pciuart::kIoBarBytes : pciuart::kMemoryBarBytes;
  // Every bridge must pass the BAR's full span, not just its first address. A UART directly on bus
  // 0 has an empty list and skips this test.
  for (const PciBridge* bridge : upstream_) {
    if (is_io ? !bridge->ForwardsIo(base, bytes) : !bridge->ForwardsMemory(base, bytes)) {
      return std::nullopt;
    }
  }
  return base;
}

// Only the PMCSR's low byte holds the power state, so writes that miss that byte are ignored.
void PciUart::AfterConfigWrite(uint16_t reg, AccessWidth width, uint32_t old_value) {
  if (pmcsr_offset_ == 0 || reg > pmcsr_offset_ || reg + ByteCount(width) <= pmcsr_offset_) {
    return;
  }
  // old_value starts at reg, so the PMCSR has to be shifted down: a 32-bit write at 0x42 with the
  // PMCSR at 0x44 needs a shift of 16.
  const uint32_t old_state = (old_value >> (8 * (pmcsr_offset_ - reg))) & pci::kPmcsrPowerStateMask;
  // Going from state 3 to 0 resets the UART; writing 0 while already in state 0 does not.
  if (old_state != 0 && PowerState() == 0) {
    uart_.Reset();
  }
}

}  // namespace zorvane::sim
