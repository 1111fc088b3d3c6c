/*
 * Derives the timer's count from virtual time plus a phase, and serves port reads from it. The
 * port is worked out from the bridge on each call, so a moved base takes effect at once.
 */
#include "Simulator/Hardware/AcpiPmTimer.h"

#include "Simulator/Hardware/LpcBridge.h"
#include "Simulator/Hardware/VirtualClock.h"

namespace zorvane::sim {

uint16_t AcpiPmTimer::Port() const {
  return static_cast<uint16_t>(lpc_->AcpiIoBase() + pmtimer::kOffsetInPmBlock);
}

bool AcpiPmTimer::DecodesPort(uint16_t port, AccessWidth width) const {
  const uint32_t first = Port();
  return lpc_->AcpiDecodeEnabled() && port >= first &&
         port + ByteCount(width) <= first + pmtimer::kRegisterBytes;
}

uint32_t AcpiPmTimer::TicksSincePowerOn() const {
  // Dropping the upper bits is harmless, since 2^24 divides 2^32 and the masked count stays the
  // same.
  return static_cast<uint32_t>(TicksOver(pmtimer::kFrequencyHz, clock_->NowMicroseconds()));
}

uint32_t AcpiPmTimer::Peek() const {
  return (TicksSincePowerOn() + phase_) & pmtimer::kCounterMask;
}

void AcpiPmTimer::SetCount(uint32_t count) {
  // Setting 0xFFFFF0 at tick 0x100 gives phase 0xFFFEF0; 0x20 ticks later Peek returns 0x10, past
  // the wrap.
  phase_ = (count - TicksSincePowerOn()) & pmtimer::kCounterMask;
}

uint32_t AcpiPmTimer::ReadPort(uint16_t port, AccessWidth width) {
  // Bits 31:24 read 0: TMR_VAL_EXT is clear, the counter is 24 bits.
  const uint32_t value = (Peek() >> (8 * (port - Port()))) & AllOnes(width);
  hooks.Read(port - Port(), static_cast<uint8_t>(ByteCount(width)), value);
  return value;
}

void AcpiPmTimer::WritePort(uint16_t port, AccessWidth width, uint32_t value) {
  hooks.Write(port - Port(), static_cast<uint8_t>(ByteCount(width)), value);  // read-only
}

}  // namespace zorvane::sim
