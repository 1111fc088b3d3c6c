// How the debug facility hands one formatted message or assertion report to its output, the
// serial debug port in the driver. When processors may print at once (PcdParallelCollection),
// each send holds the port's lock, so that every text goes out whole; otherwise the text goes
// straight to the port, as only one processor runs driver code at a time.
#pragma once

#include "Platform/BuildSettings.h"
#include "Platform/Debug/DebugOutput.h"
#include "Platform/Debug/DebugPortLock.h"

inline void SendDebugText(const CHAR8* Text, UINTN Length) {
  if constexpr (PcdParallelCollection) {
    AcquireDebugPortLock();
    WriteDebugPort(reinterpret_cast<const UINT8*>(Text), Length);
    ReleaseDebugPortLock();
  } else {
    WriteDebugPort(reinterpret_cast<const UINT8*>(Text), Length);
  }
}
