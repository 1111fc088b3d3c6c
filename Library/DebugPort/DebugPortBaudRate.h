// The baud rate of the debug port: chosen at run time by CMOS byte 0x6F, programmed as a divisor
// of the standard 1.8432 MHz UART clock; and the divisor the build settings ask for.
#pragma once

#include "Platform/ImageData.h"
#include "Platform/Uefi/UefiBaseTypes.h"

// CMOS RAM behind the RTC index/data pair (ports 0x70/0x71). Bit 7 of the index is the NMI mask
// on PC-compatible chipsets and is left 0.
constexpr UINTN CmosIndexPort = 0x70;
constexpr UINTN CmosDataPort = 0x71;
constexpr UINT8 CmosDebugPortRateIndex = 0x6F;
// Only bits 2:1 of the CMOS byte select the rate.
constexpr UINT8 CmosDebugPortRateMask = 0x06;
constexpr UINT8 CmosDebugPortRateShift = 1;

ZORVANE_NATURALLY_ALIGNED inline constexpr UINT32 DebugPortRateTable[] = {115200, 57600, 19200, 9600};
static_assert(sizeof(DebugPortRateTable) / sizeof(DebugPortRateTable[0]) ==
              (CmosDebugPortRateMask >> CmosDebugPortRateShift) + 1);

// The programmed divisor is always taken against 115200 baud, which is the 1.8432 MHz clock of
// PC serial ports divided by the 16x oversampling, whatever the clock setting says.
constexpr UINT32 DebugPortDivisorNumerator = 115200;
constexpr UINT32 UartOversampling = 16;

[[nodiscard]] constexpr UINT16 DebugPortDivisorForRate(UINT32 Rate) {
  return static_cast<UINT16>(DebugPortDivisorNumerator / Rate);
}

// The divisor of each rate of the table, worked out at build time: the image looks up a byte
// instead of dividing.
ZORVANE_NATURALLY_ALIGNED inline constexpr UINT8 DebugPortDivisorTable[] = {1, 2, 6, 12};
static_assert(sizeof(DebugPortDivisorTable) == sizeof(DebugPortRateTable) / sizeof(UINT32));
static_assert(DebugPortDivisorTable[0] == DebugPortDivisorForRate(DebugPortRateTable[0]) &&
              DebugPortDivisorTable[1] == DebugPortDivisorForRate(DebugPortRateTable[1]) &&
              DebugPortDivisorTable[2] == DebugPortDivisorForRate(DebugPortRateTable[2]) &&
              DebugPortDivisorTable[3] == DebugPortDivisorForRate(DebugPortRateTable[3]));

[[nodiscard]] constexpr UINT16 DebugPortDivisorFromCmos(UINT8 CmosValue) {
  return DebugPortDivisorTable[(CmosValue & CmosDebugPortRateMask) >> CmosDebugPortRateShift];
}

// Clock / (rate x 16) rounded to the nearest whole divisor, an exact half going up, in 32 bits.
[[nodiscard]] constexpr UINT32 DebugPortSettingsDivisor(UINT32 ClockHz, UINT32 BaudRate) {
  const UINT32 Denominator = BaudRate * UartOversampling;
  UINT32 Divisor = ClockHz / Denominator;
  if (ClockHz % Denominator >= BaudRate * (UartOversampling / 2)) {
    ++Divisor;
  }
  return Divisor;
}

// Reads CMOS byte 0x6F and gives the divisor of the rate it selects.
[[nodiscard]] UINT16 ReadDebugPortDivisor();
