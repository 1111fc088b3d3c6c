// A boot-service driver of the test suite that only says it was started. The dispatch tests put
// it into the flash image under two file names: once behind a dependency expression that the
// firmware can satisfy, once behind one that names a protocol no one installs. The DXE
// dispatcher must start the first and never the second.
//
// It runs during DXE, before the firmware has a text console, so it writes straight to the
// first serial port (I/O 0x3F8, the port the host harness reads as the console):
//   "ZPROBE started <file GUID>" with the name of the firmware file it was loaded from (the
//   firmware-file node of its loaded image's device path), or "ZPROBE started unknown".
#include "Platform/Uefi/LoadedImage.h"

namespace {

// 16550 registers (National Semiconductor PC16550D data sheet): transmit holding register at
// the base, line status at base + 5 with bit 5 "transmit holding register empty".
constexpr UINT16 kUartBase = 0x3F8;
constexpr UINT16 kLineStatus = kUartBase + 5;
constexpr UINT8 kTransmitEmpty = 0x20;
constexpr UINTN kTransmitPolls = 100'000;  // a dead port must not hang the boot

UINT8 In8(UINT16 Port) {
  UINT8 Value = 0;
  __asm__ volatile("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

void Out8(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }

void Send(const char* Text) {
  for (; *Text != 0; ++Text) {
    for (UINTN Poll = 0; Poll < kTransmitPolls && (In8(kLineStatus) & kTransmitEmpty) == 0;
         ++Poll) {
    }
    Out8(kUartBase, static_cast<UINT8>(*Text));
  }
}

void SendHex(UINT64 Value, UINTN Digits) {
  char Text[17];
  for (UINTN Index = 0; Index < Digits; ++Index) {
    Text[Index] = "0123456789ABCDEF"[(Value >> (4 * (Digits - 1 - Index))) & 0xF];
  }
  Text[Digits] = 0;
  Send(Text);
}

void SendGuid(const EFI_GUID& Guid) {
  SendHex(Guid.Data1, 8);
  Send("-");
  SendHex(Guid.Data2, 4);
  Send("-");
  SendHex(Guid.Data3, 4);
  Send("-");
  for (UINTN Index = 0; Index < 8; ++Index) {
    if (Index == 2) {
      Send("-");
    }
    SendHex(Guid.Data4[Index], 2);
  }
}

// The firmware-file name in the image's device path, when it was loaded from a volume.
const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH* FileNode(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  constexpr UINTN kMaximumNodes = 16;
  for (UINTN Count = 0; Path != nullptr && Count < kMaximumNodes; ++Count) {
    const UINT16 Length = Path->NodeLength();
    if (Path->Type == END_DEVICE_PATH_TYPE || Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return nullptr;
    }
    if (Path->Type == MEDIA_DEVICE_PATH && Path->SubType == MEDIA_PIWG_FW_FILE_DP &&
        Length >= sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
      return reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH*>(Path);
    }
    Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
        reinterpret_cast<const UINT8*>(Path) + Length);
  }
  return nullptr;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI DepexProbeEntry(EFI_HANDLE ImageHandle,
                                             EFI_SYSTEM_TABLE* SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL* Self = nullptr;
  const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH* File = nullptr;
  if (!EFI_ERROR(SystemTable->BootServices->HandleProtocol(
          ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, reinterpret_cast<void**>(&Self)))) {
    File = FileNode(Self->FilePath);
  }
  Send("ZPROBE started ");
  if (File != nullptr) {
    EFI_GUID Name;
    const auto* Bytes = reinterpret_cast<const UINT8*>(&File->FvFileName);
    auto* Copy = reinterpret_cast<UINT8*>(&Name);
    for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
      Copy[Index] = Bytes[Index];
    }
    SendGuid(Name);
  } else {
    Send("unknown");
  }
  Send("\r\n");
  return EFI_SUCCESS;
}
