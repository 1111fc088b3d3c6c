// A PCI-to-PCI bridge, type 1 header (PCI-to-PCI Bridge Architecture 1.2, chapter 3):
// bus numbers 0x18-0x1A, I/O base/limit 0x1C/0x1D (address bits 15:12 in bits 7:4; bits 3:0
// read-only, 1 = 32-bit I/O with the upper 16 bits at 0x30/0x32), memory base/limit 0x20/0x22
// (address bits 31:20 in bits 15:4), command 0x04, and an optional PMCSR.
// Configuration cycles for its secondary bus go to the functions behind it, for buses up to its
// subordinate bus on to the bridges behind it; a secondary bus of 0 or above the subordinate bus
// forwards nothing. I/O and memory cycles pass down only while the command register's I/O or
// memory enable is set, the bridge is in D0, and the address lies in its window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "Simulator/Hardware/PciFunction.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

struct AddressWindow {
  uint64_t base;
  uint64_t limit;  // inclusive
  [[nodiscard]] bool Contains(uint64_t address, uint64_t bytes) const {
    return address >= base && address + bytes - 1 <= limit;
  }
};

class PciBridge final : public PciFunction {
 public:
  explicit PciBridge(const PciBridgeDescription& description, uint8_t primary_bus);

  void AttachDownstream(uint8_t device, uint8_t function, PciFunction& child);
  [[nodiscard]] PciFunction* RouteDownstream(const PciLocation& location) override;

  [[nodiscard]] uint8_t SecondaryBus() const;
  [[nodiscard]] uint8_t SubordinateBus() const;
  [[nodiscard]] uint8_t PowerState() const;  // 0 = D0; always 0 without PMCSR
  [[nodiscard]] std::optional<AddressWindow> IoWindow() const;
  [[nodiscard]] std::optional<AddressWindow> MemoryWindow() const;
  [[nodiscard]] bool ForwardsIo(uint64_t port, uint64_t bytes) const;
  [[nodiscard]] bool ForwardsMemory(uint64_t address, uint64_t bytes) const;

 private:
  uint16_t pmcsr_offset_;
  std::map<std::pair<uint8_t, uint8_t>, PciFunction*> downstream_;
};

}  // namespace zorvane::sim
