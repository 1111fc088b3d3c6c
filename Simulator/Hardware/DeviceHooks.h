// Optional observers a test attaches to a device: called after every read (with the value the
// device returned) and after every write (once the device has taken the value). Peek and Poke
// do not call them.
#pragma once

#include <cstdint>
#include <functional>

namespace zorvane::sim {

struct RegisterAccess {
  uint32_t offset;  // register offset within the device (a port offset, a config register...)
  uint8_t bytes;
  uint32_t value;
};

struct DeviceHooks {
  std::function<void(const RegisterAccess&)> on_read;
  std::function<void(const RegisterAccess&)> on_write;

  void Read(uint32_t offset, uint8_t bytes, uint32_t value) const {
    if (on_read) {
      on_read({offset, bytes, value});
    }
  }
  void Write(uint32_t offset, uint8_t bytes, uint32_t value) const {
    if (on_write) {
      on_write({offset, bytes, value});
    }
  }
};

}  // namespace zorvane::sim
