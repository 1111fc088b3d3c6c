#include "Library/DebugPort/PlatformDebugPortHook.h"

#include "Library/DebugPort/LpcDecode.h"
#include "Library/DebugPort/SuperIoTables.h"
#include "Platform/PortIo.h"

namespace {

// Each index write is followed directly by its data access.
UINT8 ReadSuperIo(UINT8 Register) {
  PortWrite8(SuperIoIndexPort, Register);
  return PortRead8(SuperIoDataPort);
}

void WriteSuperIo(UINT8 Register, UINT8 Value) {
  PortWrite8(SuperIoIndexPort, Register);
  PortWrite8(SuperIoDataPort, Value);
}

UINT8 ReadActivateByte(UINT8 LogicalDevice) {
  WriteSuperIo(SuperIoLogicalDeviceRegister, LogicalDevice);
  return ReadSuperIo(SuperIoActivateRegister);
}

}  // namespace

void EnableLpcDecode() {
  PortWrite32(PciConfigAddressPort, LpcDecodeConfigAddress);
  PortWrite32(PciConfigDataPort, LpcDecodeValue);
}

// The tables are walked by index: the compiler then keeps one register for the walk, where a
// range loop takes a cursor and a count.
void ProgramSuperIo() {
  for (UINTN Index = 0; Index < SuperIoAdjustCount; ++Index) {
    const SuperIoAdjustEntry& Entry = SuperIoAdjustTable[Index];
    const UINT8 Old = ReadSuperIo(Entry.Register);
    PortWrite8(SuperIoDataPort, static_cast<UINT8>((Old & Entry.AndMask) | Entry.OrMask));
  }

  // Both activate bytes are read before either is tested, and the whole byte is compared: a
  // part that reads 0x03 or 0xFF (nothing decoding the pair) has not been set up.
  const UINT8 UartAActivate = ReadActivateByte(SuperIoUartALogicalDevice);
  const UINT8 UartBActivate = ReadActivateByte(SuperIoUartBLogicalDevice);
  if (UartAActivate == SuperIoActive || UartBActivate == SuperIoActive) {
    return;  // set up before: both UARTs stay as they were found
  }

  for (UINTN Index = 0; Index < SuperIoUartCount; ++Index) {
    WriteSuperIo(SuperIoUartTable[Index].Register, SuperIoUartTable[Index].Value);
  }
}

EFI_STATUS PreparePlatformDebugPort() {
  EnableLpcDecode();
  ProgramSuperIo();
  return EFI_SUCCESS;
}
