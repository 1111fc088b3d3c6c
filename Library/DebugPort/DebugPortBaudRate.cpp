/*
 * Reads the CMOS-selected divisor; the index write must precede the data read.
 */
#include "Library/DebugPort/DebugPortBaudRate.h"

#include "Platform/PortIo.h"

UINT16 ReadDebugPortDivisor() {
  PortWrite8(CmosIndexPort, CmosDebugPortRateIndex);
  return DebugPortDivisorFromCmos(PortRead8(CmosDataPort));
}
