/*
 * Models a bridge whose registers alone decide what passes through it. The constructor fills the
 * header and its write masks, and AttachDownstream registers the functions on the secondary bus.
 * Configuration lookups then go through RouteDownstream, which recurses into deeper bridges, while
 * ForwardsIo and ForwardsMemory combine the command register, power state and window. Nothing
 * derived is cached: each query reads the registers again, so a configuration write takes effect
 * at the next query.
 */
#include "Simulator/Hardware/PciBridge.h"

namespace zorvane::sim {
namespace {

constexpr uint16_t kDeviceIdRootPort = 0x2030;
constexpr uint32_t kClassPciBridge = 0x060400;
constexpr uint16_t kCommandWritable =
    pci::kCommandIoSpace | pci::kCommandMemorySpace | pci::kCommandBusMaster;
constexpr uint8_t kIoAddressBits = 0xF0;
constexpr uint8_t kIoCapability32Bit = 0x01;
constexpr uint16_t kMemoryAddressBits = 0xFFF0;
// A register value of 0x20 shifted by 8 gives port 0x2000.
constexpr uint32_t kIoGranularityShift = 8;       // bits 7:4 hold address bits 15:12
constexpr uint64_t kIoGranularityLow = 0xFFF;     // a 4 KiB window
constexpr uint32_t kIoUpperShift = 16;
constexpr uint32_t kMemoryGranularityShift = 16;  // bits 15:4 hold address bits 31:20
constexpr uint64_t kMemoryGranularityLow = 0xFFFFF;  // a 1 MiB window

}  // namespace

PciBridge::PciBridge(const PciBridgeDescription& description, uint8_t primary_bus)
    : pmcsr_offset_(description.pmcsr_offset) {
  SetIdentity(pci::kVendorIntel, kDeviceIdRootPort, kClassPciBridge, pci::kHeaderTypeBridge);
  // The command register starts at 0, so the bridge forwards no I/O or memory cycles until
  // software sets the enable bits.
  SetWritable(pci::kCommand, AccessWidth::k16, kCommandWritable);
  SetRegister(pci::kPrimaryBus, AccessWidth::k8, primary_bus);
  SetRegister(pci::kSecondaryBus, AccessWidth::k8, description.secondary_bus);
  SetRegister(pci::kSubordinateBus, AccessWidth::k8, description.subordinate_bus);
  SetWritable(pci::kPrimaryBus, AccessWidth::k8, 0xFF);
  SetWritable(pci::kSecondaryBus, AccessWidth::k8, 0xFF);
  SetWritable(pci::kSubordinateBus, AccessWidth::k8, 0xFF);
  // SetRegister bypasses the write masks, so bits 3:0 keep the description's value, and with it
  // the choice of 16-bit or 32-bit I/O; software can later change only bits 7:4.
  SetRegister(pci::kIoBase, AccessWidth::k8, description.io_base);
  SetRegister(pci::kIoLimit, AccessWidth::k8, description.io_limit);
  SetWritable(pci::kIoBase, AccessWidth::k8, kIoAddressBits);
  SetWritable(pci::kIoLimit, AccessWidth::k8, kIoAddressBits);
  SetRegister(pci::kMemoryBase, AccessWidth::k16, description.memory_base);
  SetRegister(pci::kMemoryLimit, AccessWidth::k16, description.memory_limit);
  SetWritable(pci::kMemoryBase, AccessWidth::k16, kMemoryAddressBits);
  SetWritable(pci::kMemoryLimit, AccessWidth::k16, kMemoryAddressBits);
  SetRegister(pci::kIoBaseUpper, AccessWidth::k16, description.io_base_upper);
  SetRegister(pci::kIoLimitUpper, AccessWidth::k16, description.io_limit_upper);
  SetWritable(pci::kIoBaseUpper, AccessWidth::k16, 0xFFFF);
  SetWritable(pci::kIoLimitUpper, AccessWidth::k16, 0xFFFF);
  // An offset of 0 means the bridge has no power management capability.
  if (pmcsr_offset_ != 0) {
    AddPowerManagementCapability(pmcsr_offset_, description.power_state);
  }
}

// The key leaves out the bus because software can renumber the secondary bus at run time. Only a
// pointer is kept, so the child must outlive its use through the bridge.
void PciBridge::AttachDownstream(uint8_t device, uint8_t function, PciFunction& child) {
  downstream_[{device, function}] = &child;
}

uint8_t PciBridge::SecondaryBus() const {
  return static_cast<uint8_t>(Peek(pci::kSecondaryBus, AccessWidth::k8));
}

uint8_t PciBridge::SubordinateBus() const {
  return static_cast<uint8_t>(Peek(pci::kSubordinateBus, AccessWidth::k8));
}

// With secondary bus 1 and subordinate bus 3, a location on bus 1 is looked up among the direct
// children, one on bus 2 or 3 is offered to each child in turn, and one on bus 4 gives null.
PciFunction* PciBridge::RouteDownstream(const PciLocation& location) {
  const uint8_t secondary = SecondaryBus();
  // Without the test for 0, a bridge with unset bus numbers would claim locations on bus 0, the
  // root bus.
  if (secondary == 0 || secondary > SubordinateBus() || location.bus < secondary ||
      location.bus > SubordinateBus()) {
    return nullptr;
  }
  if (location.bus == secondary) {
    auto found = downstream_.find({location.device, location.function});
    return found == downstream_.end() ? nullptr : found->second;
  }
  // Children that are not bridges inherit the default RouteDownstream and return null, so only
  // bridges can answer here.
  for (auto& [slot, child] : downstream_) {
    if (PciFunction* routed = child->RouteDownstream(location)) {
      return routed;
    }
  }
  return nullptr;
}

uint8_t PciBridge::PowerState() const {
  return pmcsr_offset_ == 0
             ? 0
             : static_cast<uint8_t>(Peek(pmcsr_offset_, AccessWidth::k16) &
                                    pci::kPmcsrPowerStateMask);
}

// A base register of 0x21 and a limit of 0x31 give 0x2000 to 0x3FFF; with 0x0001 in both upper
// registers the window becomes 0x12000 to 0x13FFF. The low 12 bits of the limit are filled with
// ones because the limit is inclusive.
std::optional<AddressWindow> PciBridge::IoWindow() const {
  const uint32_t base_register = Peek(pci::kIoBase, AccessWidth::k8);
  const uint32_t limit_register = Peek(pci::kIoLimit, AccessWidth::k8);
  uint64_t base = uint64_t{base_register & kIoAddressBits} << kIoGranularityShift;
  uint64_t limit = (uint64_t{limit_register & kIoAddressBits} << kIoGranularityShift) |
                   kIoGranularityLow;
  // Bit 0 of the base register decides for both ends whether the upper halves count.
  if ((base_register & kIoCapability32Bit) != 0) {
    base |= uint64_t{Peek(pci::kIoBaseUpper, AccessWidth::k16)} << kIoUpperShift;
    limit |= uint64_t{Peek(pci::kIoLimitUpper, AccessWidth::k16)} << kIoUpperShift;
  }
  // Software closes the window by setting the base above the limit, such as 0xF0 and 0x00, which
  // give 0xF000 and 0x0FFF. Equal registers still leave a 4 KiB window open.
  if (base > limit) {
    return std::nullopt;
  }
  return AddressWindow{base, limit};
}

// Base and limit registers both holding 0xFE10 give 0xFE100000 to 0xFE1FFFFF, the smallest open
// window of 1 MiB.
std::optional<AddressWindow> PciBridge::MemoryWindow() const {
  const uint64_t base = uint64_t{Peek(pci::kMemoryBase, AccessWidth::k16) & kMemoryAddressBits}
                        << kMemoryGranularityShift;
  const uint64_t limit =
      (uint64_t{Peek(pci::kMemoryLimit, AccessWidth::k16) & kMemoryAddressBits}
       << kMemoryGranularityShift) |
      kMemoryGranularityLow;
  if (base > limit) {
    return std::nullopt;
  }
  return AddressWindow{base, limit};
}

// The whole range must fit: 8 ports from 0x2FFC reach 0x3003, so a window ending at 0x2FFF refuses
// them.
bool PciBridge::ForwardsIo(uint64_t port, uint64_t bytes) const {
  const std::optional<AddressWindow> window = IoWindow();
  return (Peek(pci::kCommand, AccessWidth::k16) & pci::kCommandIoSpace) != 0 &&
         PowerState() == 0 && window && window->Contains(port, bytes);
}

bool PciBridge::ForwardsMemory(uint64_t address, uint64_t bytes) const {
  const std::optional<AddressWindow> window = MemoryWindow();
  return (Peek(pci::kCommand, AccessWidth::k16) & pci::kCommandMemorySpace) != 0 &&
         PowerState() == 0 && window && window->Contains(address, bytes);
}

}  // namespace zorvane::sim
