#include "Simulator/Hardware/IoPortBus.h"

#include "Simulator/Hardware/AccessLog.h"

namespace zorvane::sim {

IoPortDevice* IoPortBus::DeviceAt(uint16_t port, AccessWidth width) const {
  for (IoPortDevice* device : devices_) {
    if (device->DecodesPort(port, width)) {
      return device;
    }
  }
  return nullptr;
}

uint32_t IoPortBus::Read(uint16_t port, AccessWidth width) {
  const AccessLog::Slot slot =
      log_->RecordPort(AccessDirection::kRead, port, static_cast<uint8_t>(ByteCount(width)), 0);
  IoPortDevice* device = DeviceAt(port, width);
  const uint32_t value = device ? device->ReadPort(port, width) & AllOnes(width) : AllOnes(width);
  log_->SetValue(slot, value);
  return value;
}

void IoPortBus::Write(uint16_t port, AccessWidth width, uint32_t value) {
  value &= AllOnes(width);
  // Logged first, so that the accesses a write causes (a configuration write through 0xCFC)
  // follow it in the log.
  log_->RecordPort(AccessDirection::kWrite, port, static_cast<uint8_t>(ByteCount(width)), value);
  if (IoPortDevice* device = DeviceAt(port, width)) {
    device->WritePort(port, width, value);
  }
}

}  // namespace zorvane::sim
