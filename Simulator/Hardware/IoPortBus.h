// The processor's I/O port space. Devices claim ports dynamically (their decode follows chipset
// and device registers), the first attached device that decodes a port answers, and a port that
// nobody decodes floats: reads return all ones and writes vanish, as on a PC whose LPC bus has
// pull-ups on the data lines.
#pragma once

#include <cstdint>
#include <vector>

#include "Simulator/Hardware/AccessWidth.h"

namespace zorvane::sim {

class AccessLog;

class IoPortDevice {
 public:
  virtual ~IoPortDevice() = default;
  // Whether an access of this width starting at port is decoded by this device right now.
  [[nodiscard]] virtual bool DecodesPort(uint16_t port, AccessWidth width) const = 0;
  virtual uint32_t ReadPort(uint16_t port, AccessWidth width) = 0;
  virtual void WritePort(uint16_t port, AccessWidth width, uint32_t value) = 0;
};

class IoPortBus {
 public:
  explicit IoPortBus(AccessLog& log) : log_(&log) {}

  void Attach(IoPortDevice& device) { devices_.push_back(&device); }

  uint32_t Read(uint16_t port, AccessWidth width);
  void Write(uint16_t port, AccessWidth width, uint32_t value);

  // The device that would answer now, or null: lets a test ask whether a port is decoded.
  [[nodiscard]] IoPortDevice* DeviceAt(uint16_t port, AccessWidth width = AccessWidth::k8) const;

 private:
  AccessLog* log_;
  std::vector<IoPortDevice*> devices_;
};

}  // namespace zorvane::sim
