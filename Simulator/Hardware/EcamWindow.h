// The PCI Express enhanced configuration access mechanism (PCI Express Base 4.0, section 7.2.2):
// 256 MiB of memory at the chipset's base, 4 KiB per function at
// bus << 20 | device << 15 | function << 12. Accesses must be naturally aligned; one that is
// not is recorded as a fault and reads all ones.
#pragma once

#include <cstdint>

#include "Simulator/Hardware/MemoryBus.h"

namespace zorvane::sim {

class FaultLog;
class PciConfigSpace;

class EcamWindow final : public MemoryDevice {
 public:
  static constexpr uint64_t kWindowBytes = uint64_t{256} << 20;

  EcamWindow(uint64_t base, PciConfigSpace& config, FaultLog& faults)
      : base_(base), config_(&config), faults_(&faults) {}

  [[nodiscard]] bool DecodesAddress(uint64_t address, AccessWidth width) const override;
  uint32_t ReadMemory(uint64_t address, AccessWidth width) override;
  void WriteMemory(uint64_t address, AccessWidth width, uint32_t value) override;

  [[nodiscard]] uint64_t Base() const { return base_; }

 private:
  [[nodiscard]] bool CheckAligned(uint64_t address, AccessWidth width);

  uint64_t base_;
  PciConfigSpace* config_;
  FaultLog* faults_;
};

}  // namespace zorvane::sim
