// A stand-in driver module for the machine's own tests. Its one global shows from outside
// whether the module started fresh, and the debug level word (patched by the machine before the
// entry, as a debugger would) selects what the entry does, so that each thing a boot reports can
// be provoked on purpose.
#include "Platform/Arch/ArchPrimitives.h"
#include "Platform/Uefi/MpServices.h"
#include "Platform/Uefi/SystemTable.h"

namespace {

constexpr UINT32 kLeakAndFree = 1u << 0;      // leaks a 24-byte block, frees a 4-byte "Zv9!"
constexpr UINT32 kBreakpoint = 1u << 1;       // one INT3
constexpr UINT32 kUnmodelledMsr = 1u << 2;    // RDMSR of an MSR nobody implements
constexpr UINT32 kDeadLoop = 1u << 3;         // never returns on real hardware
constexpr UINT32 kUnsupportedService = 1u << 4;  // calls RaiseTPL
constexpr UINT32 kWriteUart = 1u << 5;        // sends "ok\n" to the UART at 0x3F8
constexpr UINT32 kPauseForever = 1u << 6;     // a wait loop that never ends
constexpr UINT32 kPauseTwice = 1u << 7;       // two microseconds of waiting
// 100 us of waiting per processor the MP services count, as the driver's collection waits.
constexpr UINT32 kPauseAsTheCollection = 1u << 8;
constexpr UINTN kPausesPerProcessor = 100;

constexpr UINT32 kUnmodelledMsrIndex = 0x1234;
constexpr UINT16 kComATransmitHolding = 0x3F8;

UINT32 mBootCount;  // zero at load, so 1 on the first entry of a fresh load

}  // namespace

extern "C" {
__attribute__((visibility("default"))) volatile UINT32 PcdDebugPatchableLevel = 0;
}

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI
ImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  (void)ImageHandle;
  if (++mBootCount != 1) {
    return EFI_ALREADY_STARTED;
  }
  const UINT32 Actions = PcdDebugPatchableLevel;
  EFI_BOOT_SERVICES* BootServices = SystemTable->BootServices;
  if (Actions & kLeakAndFree) {
    void* Leaked = nullptr;
    void* Freed = nullptr;
    if (BootServices->AllocatePool(EfiBootServicesData, 24, &Leaked) != EFI_SUCCESS ||
        BootServices->AllocatePool(EfiBootServicesData, 4, &Freed) != EFI_SUCCESS) {
      return EFI_OUT_OF_RESOURCES;
    }
    const char Text[4] = {'Z', 'v', '9', '!'};
    for (int Index = 0; Index < 4; ++Index) {
      static_cast<char*>(Freed)[Index] = Text[Index];
    }
    BootServices->FreePool(Freed);
  }
  if (Actions & kBreakpoint) {
    ArchBreakpoint();
  }
  if (Actions & kUnmodelledMsr) {
    (void)ArchReadMsr(kUnmodelledMsrIndex);
  }
  if (Actions & kUnsupportedService) {
    (void)BootServices->RaiseTPL();
  }
  if (Actions & kWriteUart) {
    const char Text[3] = {'o', 'k', '\n'};
    for (const char Character : Text) {
      ArchIoWrite8(kComATransmitHolding, static_cast<UINT8>(Character));
    }
  }
  if (Actions & kPauseTwice) {
    ArchPause();
    ArchPause();
  }
  if (Actions & kPauseAsTheCollection) {
    void* Interface = nullptr;
    UINTN Processors = 0;
    UINTN Enabled = 0;
    if (BootServices->LocateProtocol(&EFI_MP_SERVICES_PROTOCOL_GUID, nullptr, &Interface) !=
        EFI_SUCCESS) {
      return EFI_NOT_FOUND;
    }
    auto* MpServices = static_cast<EFI_MP_SERVICES_PROTOCOL*>(Interface);
    if (MpServices->GetNumberOfProcessors(MpServices, &Processors, &Enabled) != EFI_SUCCESS) {
      return EFI_DEVICE_ERROR;
    }
    for (UINTN Pause = 0; Pause < Processors * kPausesPerProcessor; ++Pause) {
      ArchPause();
    }
  }
  if (Actions & kPauseForever) {
    for (;;) {
      ArchPause();
    }
  }
  if (Actions & kDeadLoop) {
    ArchDeadLoop();
    return EFI_ABORTED;
  }
  return EFI_SUCCESS;
}
