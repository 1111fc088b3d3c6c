// Physical memory as the processor sees it during boot: memory-mapped devices only (the PCI
// Express configuration window, a memory-mapped PCI UART). No host memory is reachable through a
// physical address: an address nothing decodes reads all ones, drops writes and is recorded as a
// fault.
#pragma once

#include <cstdint>
#include <vector>

#include "Simulator/Hardware/AccessWidth.h"

namespace zorvane::sim {

class AccessLog;
class FaultLog;

class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  [[nodiscard]] virtual bool DecodesAddress(uint64_t address, AccessWidth width) const = 0;
  virtual uint32_t ReadMemory(uint64_t address, AccessWidth width) = 0;
  virtual void WriteMemory(uint64_t address, AccessWidth width, uint32_t value) = 0;
};

class MemoryBus {
 public:
  MemoryBus(AccessLog& log, FaultLog& faults) : log_(&log), faults_(&faults) {}

  void Attach(MemoryDevice& device) { devices_.push_back(&device); }

  uint32_t Read(uint64_t address, AccessWidth width);
  void Write(uint64_t address, AccessWidth width, uint32_t value);

  [[nodiscard]] MemoryDevice* DeviceAt(uint64_t address,
                                       AccessWidth width = AccessWidth::k8) const;

 private:
  void RecordUnmapped(const char* what, uint64_t address, AccessWidth width);

  AccessLog* log_;
  FaultLog* faults_;
  std::vector<MemoryDevice*> devices_;
};

}  // namespace zorvane::sim
