// A device whose registers are bytes at consecutive offsets (a 16550, the CMOS pair, a
// super-I/O's index/data pair), and the windows that put such a register block on the port bus
// or the memory bus at a base that may move or vanish as chipset registers change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Simulator/Hardware/IoPortBus.h"
#include "Simulator/Hardware/MemoryBus.h"

namespace zorvane::sim {

class ByteRegisterFile {
 public:
  virtual ~ByteRegisterFile() = default;
  [[nodiscard]] virtual uint32_t RegisterCount() const = 0;
  virtual uint8_t ReadRegister(uint32_t offset) = 0;
  virtual void WriteRegister(uint32_t offset, uint8_t value) = 0;
};

// Where a window currently decodes, or nullopt while it does not decode at all.
using BaseProvider = std::function<std::optional<uint64_t>()>;

// Byte registers on the port bus. A wide access reads or writes consecutive registers.
class IoRegisterWindow final : public IoPortDevice {
 public:
  IoRegisterWindow(ByteRegisterFile& registers, BaseProvider base)
      : registers_(&registers), base_(std::move(base)) {}

  [[nodiscard]] bool DecodesPort(uint16_t port, AccessWidth width) const override;
  uint32_t ReadPort(uint16_t port, AccessWidth width) override;
  void WritePort(uint16_t port, AccessWidth width, uint32_t value) override;

 private:
  ByteRegisterFile* registers_;
  BaseProvider base_;
};

// Byte registers on the memory bus, in an aperture of aperture_bytes (a BAR's size); offsets
// past the last register read 0 and ignore writes.
class MemoryRegisterWindow final : public MemoryDevice {
 public:
  MemoryRegisterWindow(ByteRegisterFile& registers, BaseProvider base, uint64_t aperture_bytes)
      : registers_(&registers), base_(std::move(base)), aperture_bytes_(aperture_bytes) {}

  [[nodiscard]] bool DecodesAddress(uint64_t address, AccessWidth width) const override;
  uint32_t ReadMemory(uint64_t address, AccessWidth width) override;
  void WriteMemory(uint64_t address, AccessWidth width, uint32_t value) override;

 private:
  ByteRegisterFile* registers_;
  BaseProvider base_;
  uint64_t aperture_bytes_;
};

}  // namespace zorvane::sim
