// The debug port with the profile's build settings bound.
#include "Library/DebugPort/DebugPort.h"

#include "Library/DebugPort/DebugPortInitialize.h"
#include "Library/DebugPort/DebugPortWrite.h"

EFI_STATUS InitializeDebugPort() { return InitializeDebugPort<BuildDebugPortSettings>(); }

UINTN WriteDebugPort(const UINT8* Buffer, UINTN NumberOfBytes) {
  return WriteDebugPort<BuildDebugPortSettings>(Buffer, NumberOfBytes);
}
