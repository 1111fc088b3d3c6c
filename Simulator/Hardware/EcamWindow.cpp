/*
 * Turns memory accesses in the configuration window into configuration space accesses. Each read
 * or write first passes the alignment check, then its offset from the base is split into a
 * location and a register. A misaligned access goes no further than the fault log.
 */
#include "Simulator/Hardware/EcamWindow.h"

#include <cstdio>

#include "Simulator/Hardware/FaultLog.h"
#include "Simulator/Hardware/PciConfigSpace.h"

namespace zorvane::sim {
namespace {

constexpr uint32_t kBusShift = 20;
constexpr uint32_t kDeviceShift = 15;
constexpr uint32_t kFunctionShift = 12;

// Offset 0x1A3084 gives bus 1, device 20, function 3, and RegisterOf gives 0x084. The bus needs no
// mask: offsets within the 256 MiB window stay below 1 << 28.
PciLocation LocationOf(uint64_t offset) {
  return {static_cast<uint8_t>(offset >> kBusShift),
          static_cast<uint8_t>((offset >> kDeviceShift) & pci::kMaxDevice),
          static_cast<uint8_t>((offset >> kFunctionShift) & pci::kMaxFunction)};
}

uint16_t RegisterOf(uint64_t offset) {
  return static_cast<uint16_t>(offset & (pci::kConfigSpaceBytes - 1));
}

}  // namespace

bool EcamWindow::DecodesAddress(uint64_t address, AccessWidth width) const {
  // The last byte must also lie inside, so a 32-bit access starting two bytes before the end is
  // not decoded.
  return address >= base_ && address + ByteCount(width) <= base_ + kWindowBytes;
}

bool EcamWindow::CheckAligned(uint64_t address, AccessWidth width) {
  if ((address - base_) % ByteCount(width) == 0) {
    return true;
  }
  char text[96];
  std::snprintf(text, sizeof text, "misaligned %u-bit configuration access at 0x%llX",
                ByteCount(width) * 8, static_cast<unsigned long long>(address));
  faults_->Record(FaultKind::kMisalignedAccess, text);
  return false;
}

uint32_t EcamWindow::ReadMemory(uint64_t address, AccessWidth width) {
  if (!CheckAligned(address, width)) {
    return AllOnes(width);
  }
  const uint64_t offset = address - base_;
  return config_->Read(LocationOf(offset), RegisterOf(offset), width,
                       ConfigMechanism::kMemoryMapped);
}

void EcamWindow::WriteMemory(uint64_t address, AccessWidth width, uint32_t value) {
  if (!CheckAligned(address, width)) {
    return;
  }
  const uint64_t offset = address - base_;
  config_->Write(LocationOf(offset), RegisterOf(offset), width, value,
                 ConfigMechanism::kMemoryMapped);
}

}  // namespace zorvane::sim
