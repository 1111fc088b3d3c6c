// The RTC's CMOS RAM behind index port 0x70 and data port 0x71: 128 bytes, index in bits 6:0 of
// the index write, bit 7 the NMI mask of PC-compatible chipsets (stored, not acted on). The RTC
// bytes 0x00-0x0D are plain storage here: no clock runs in them. Reading the index port returns
// the last index byte written. Always decoded: the PCH claims the RTC ports itself.
#pragma once

#include <array>
#include <cstdint>

#include "Simulator/Hardware/DeviceHooks.h"
#include "Simulator/Hardware/IoPortBus.h"

namespace zorvane::sim {

namespace cmos {
constexpr uint16_t kIndexPort = 0x70;
constexpr uint16_t kDataPort = 0x71;
constexpr uint8_t kNmiMask = 0x80;
constexpr uint8_t kIndexMask = 0x7F;
constexpr uint32_t kBytes = 128;
constexpr uint8_t kDebugPortRateSelect = 0x6F;  // platform byte: debug port baud rate
}  // namespace cmos

class CmosRam final : public IoPortDevice {
 public:
  explicit CmosRam(uint8_t rate_select) { bytes_[cmos::kDebugPortRateSelect] = rate_select; }

  [[nodiscard]] bool DecodesPort(uint16_t port, AccessWidth width) const override {
    return width == AccessWidth::k8 && (port == cmos::kIndexPort || port == cmos::kDataPort);
  }
  uint32_t ReadPort(uint16_t port, AccessWidth width) override;
  void WritePort(uint16_t port, AccessWidth width, uint32_t value) override;

  [[nodiscard]] uint8_t Peek(uint8_t index) const { return bytes_[index & cmos::kIndexMask]; }
  void Poke(uint8_t index, uint8_t value) { bytes_[index & cmos::kIndexMask] = value; }
  [[nodiscard]] uint8_t SelectedIndex() const { return index_byte_ & cmos::kIndexMask; }
  [[nodiscard]] bool NmiMasked() const { return (index_byte_ & cmos::kNmiMask) != 0; }

  DeviceHooks hooks;  // offset: the CMOS index

 private:
  uint8_t index_byte_ = 0;
  std::array<uint8_t, cmos::kBytes> bytes_{};
};

}  // namespace zorvane::sim
