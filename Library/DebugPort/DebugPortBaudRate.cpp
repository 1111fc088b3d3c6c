#include "Library/DebugPort/DebugPortBaudRate.h"

#include "Platform/PortIo.h"

UINT32 ReadDebugPortRate() {
  PortWrite8(CmosIndexPort, CmosDebugPortRateIndex);
  return DebugPortRateFromCmos(PortRead8(CmosDataPort));
}
