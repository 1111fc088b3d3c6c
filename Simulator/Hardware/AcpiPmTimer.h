// The ACPI power-management timer (ACPI 6.4, section 4.8.3.3): a 24-bit counter at 3.579545 MHz,
// read at PM base + 8 (PM1_TMR), where the PM base is the LPC bridge's ACPI base AND 0xFF80.
// It answers only while the bridge's ACPI decode enable is set, and follows the base register as
// software moves it. The count is computed from virtual time, never stored:
//   count = (floor(t_us x 3579545 / 10^6) + phase) mod 2^24
// so it is exact and wraps every 2^24 ticks (about 4.69 s). SetCount chooses the phase, letting
// a test place a wrap inside a measurement. The rest of the PM block is not modelled (floats).
#pragma once

#include <cstdint>

#include "Simulator/Hardware/DeviceHooks.h"
#include "Simulator/Hardware/IoPortBus.h"

namespace zorvane::sim {

class LpcBridge;
class VirtualClock;

namespace pmtimer {
constexpr uint64_t kFrequencyHz = 3'579'545;
constexpr uint32_t kCounterMask = 0x00FFFFFF;
constexpr uint16_t kOffsetInPmBlock = 8;
constexpr uint16_t kRegisterBytes = 4;
}  // namespace pmtimer

class AcpiPmTimer final : public IoPortDevice {
 public:
  AcpiPmTimer(const LpcBridge& lpc, const VirtualClock& clock) : lpc_(&lpc), clock_(&clock) {}

  [[nodiscard]] bool DecodesPort(uint16_t port, AccessWidth width) const override;
  uint32_t ReadPort(uint16_t port, AccessWidth width) override;
  void WritePort(uint16_t port, AccessWidth width, uint32_t value) override;

  [[nodiscard]] uint32_t Peek() const;        // the count now
  void SetCount(uint32_t count);              // the count now becomes count (mod 2^24)
  [[nodiscard]] uint16_t Port() const;        // where PM1_TMR decodes (if enabled)

  DeviceHooks hooks;

 private:
  [[nodiscard]] uint32_t TicksSincePowerOn() const;

  const LpcBridge* lpc_;
  const VirtualClock* clock_;
  uint32_t phase_ = 0;
};

}  // namespace zorvane::sim
