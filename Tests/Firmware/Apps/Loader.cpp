// The test volume's boot application, \EFI\BOOT\BOOTX64.EFI. The boot manager starts it from
// the removable-media path; it then loads and starts, from the same volume and in this order,
// the images the host placed there: the platform-record driver (second boot only), the Zorvane
// driver and the page checker. A boot-service driver placed at the boot path itself would not
// be started by the boot manager, hence this application.
//
// Lines it prints: "ZLOADER <file> missing", "ZLOADER <file> status=<hex> ticks=<n>" with the
// time-stamp-counter ticks from StartImage to its return, and for the driver the "ZPHASE"
// lines of its phases (DriverPhaseProbes.h) before its status line.
#include "Platform/Uefi/LoadedImage.h"
#include "Tests/Firmware/Apps/AppConsole.h"
#include "Tests/Firmware/Apps/DriverPhaseProbes.h"

namespace zorvane::fwtest {
namespace {

struct VolumeImage {
  const CHAR16* FileName;
  bool TimePhases;  // the driver under test: its phases are probed
};
constexpr VolumeImage kImages[] = {
    {u"\\HobRecords.efi", false}, {u"\\Zorvane.efi", true}, {u"\\PageCheck.efi", false}};
constexpr UINTN kMaximumPathBytes = 512;

UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  UINTN Size = 0;
  const auto* Node = Path;
  while (!(Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
    const UINTN Length = Node->NodeLength();
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return 0;
    }
    Size += Length;
    Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(Node) +
                                                             Length);
  }
  return Size;
}

void SetNode(UINT8* Place, UINT8 Type, UINT8 SubType, UINTN Length) {
  Place[0] = Type;
  Place[1] = SubType;
  Place[2] = static_cast<UINT8>(Length);
  Place[3] = static_cast<UINT8>(Length >> 8);
}

// The volume's device path, then a file-path node naming FileName, then the end node.
bool BuildFilePath(const EFI_DEVICE_PATH_PROTOCOL* Volume, const CHAR16* FileName, UINT8* Out,
                   UINTN OutSize) {
  const UINTN VolumeSize = DevicePathSize(Volume);
  UINTN NameBytes = sizeof(CHAR16);
  for (UINTN Index = 0; FileName[Index] != 0; ++Index) {
    NameBytes += sizeof(CHAR16);
  }
  const UINTN FileNodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL) + NameBytes;
  if (VolumeSize == 0 || VolumeSize + FileNodeSize + sizeof(EFI_DEVICE_PATH_PROTOCOL) > OutSize) {
    return false;
  }
  const auto* VolumeBytes = reinterpret_cast<const UINT8*>(Volume);
  for (UINTN Index = 0; Index < VolumeSize; ++Index) {
    Out[Index] = VolumeBytes[Index];
  }
  UINT8* FileNode = Out + VolumeSize;
  SetNode(FileNode, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, FileNodeSize);
  const auto* NameBytesIn = reinterpret_cast<const UINT8*>(FileName);
  for (UINTN Index = 0; Index < NameBytes; ++Index) {
    FileNode[sizeof(EFI_DEVICE_PATH_PROTOCOL) + Index] = NameBytesIn[Index];
  }
  SetNode(FileNode + FileNodeSize, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
          sizeof(EFI_DEVICE_PATH_PROTOCOL));
  return true;
}

void RunImage(const EFI_DEVICE_PATH_PROTOCOL* Volume, const VolumeImage& Entry) {
  const CHAR16* FileName = Entry.FileName;
  EFI_BOOT_SERVICES* BootServices = AppBootServices();
  alignas(8) UINT8 Path[kMaximumPathBytes];
  Print("ZLOADER ");
  PrintWide(FileName + 1);
  if (!BuildFilePath(Volume, FileName, Path, sizeof(Path))) {
    Print(" bad-volume-path");
    PrintLineEnd();
    return;
  }
  EFI_HANDLE Image = nullptr;
  EFI_STATUS Status = BootServices->LoadImage(FALSE, AppImageHandle(), Path, nullptr, 0, &Image);
  if (Status == EFI_NOT_FOUND) {
    Print(" missing");
    PrintLineEnd();
    return;
  }
  if (EFI_ERROR(Status)) {
    Print(" load-error=");
    PrintHex(Status);
    PrintLineEnd();
    return;
  }
  // The line is completed after the image ran: the checker's own output comes first.
  PrintLineEnd();
  if (Entry.TimePhases) {
    ArmDriverPhaseProbes();
  }
  const UINT64 Start = ReadTimeStampCounter();
  StartDriverPhaseClock(Start);
  Status = BootServices->StartImage(Image, nullptr, nullptr);
  const UINT64 End = ReadTimeStampCounter();
  const UINT64 Ticks = End - Start;
  if (Entry.TimePhases) {
    DisarmDriverPhaseProbes(End);
  }
  Print("ZLOADER ");
  PrintWide(FileName + 1);
  Print(" status=");
  PrintHex(Status);
  Print(" ticks=");
  PrintDecimal(Ticks);
  PrintLineEnd();
}

}  // namespace
}  // namespace zorvane::fwtest

extern "C" EFI_STATUS EFIAPI LoaderEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  using namespace zorvane::fwtest;
  InitializeApp(ImageHandle, SystemTable);
  EFI_BOOT_SERVICES* BootServices = AppBootServices();
  // The boot manager arms a five-minute watchdog for every boot option; a slow run of many
  // virtual processors must not be reset by it.
  BootServices->SetWatchdogTimer(0, 0, 0, nullptr);
  Print("ZLOADER start");
  PrintLineEnd();

  EFI_LOADED_IMAGE_PROTOCOL* Self = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* Volume = nullptr;
  if (EFI_ERROR(BootServices->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                             reinterpret_cast<void**>(&Self))) ||
      EFI_ERROR(BootServices->HandleProtocol(Self->DeviceHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                             reinterpret_cast<void**>(&Volume)))) {
    Print("ZLOADER no-volume");
    PrintLineEnd();
    return EFI_NOT_FOUND;
  }
  for (const VolumeImage& Image : kImages) {
    RunImage(Volume, Image);
  }
  Print("ZLOADER done");
  PrintLineEnd();
  return EFI_SUCCESS;
}
