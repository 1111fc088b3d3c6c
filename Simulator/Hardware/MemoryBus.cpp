/*
 * Sends each physical memory access to the first attached device that decodes it. Read and Write
 * share DeviceAt for the lookup and RecordUnmapped for the miss, and both log the access before
 * any device runs.
 */
#include "Simulator/Hardware/MemoryBus.h"

#include <cstdio>

#include "Simulator/Hardware/AccessLog.h"
#include "Simulator/Hardware/FaultLog.h"

namespace zorvane::sim {

// Attach order decides when two devices decode the same address: the earlier one answers.
MemoryDevice* MemoryBus::DeviceAt(uint64_t address, AccessWidth width) const {
  for (MemoryDevice* device : devices_) {
    if (device->DecodesAddress(address, width)) {
      return device;
    }
  }
  return nullptr;
}

void MemoryBus::RecordUnmapped(const char* what, uint64_t address, AccessWidth width) {
  char text[96];
  // Even a 16-digit address gives only 60 characters, so the text fits the buffer.
  std::snprintf(text, sizeof text, "%u-bit %s of unmapped physical address 0x%llX",
                ByteCount(width) * 8, what, static_cast<unsigned long long>(address));
  faults_->Record(FaultKind::kUnmappedMemory, text);
}

uint32_t MemoryBus::Read(uint64_t address, AccessWidth width) {
  // The entry starts with value 0 because the result isn't known yet; SetValue fills it in through
  // the slot.
  const AccessLog::Slot slot = log_->RecordMemory(
      AccessDirection::kRead, address, static_cast<uint8_t>(ByteCount(width)), 0);
  uint32_t value = AllOnes(width);
  if (MemoryDevice* device = DeviceAt(address, width)) {
    value = device->ReadMemory(address, width) & AllOnes(width);
  } else {
    RecordUnmapped("read", address, width);
  }
  log_->SetValue(slot, value);
  return value;
}

void MemoryBus::Write(uint64_t address, AccessWidth width, uint32_t value) {
  value &= AllOnes(width);
  log_->RecordMemory(AccessDirection::kWrite, address, static_cast<uint8_t>(ByteCount(width)),
                     value);
  if (MemoryDevice* device = DeviceAt(address, width)) {
    device->WriteMemory(address, width, value);
  } else {
    RecordUnmapped("write", address, width);
  }
}

}  // namespace zorvane::sim
