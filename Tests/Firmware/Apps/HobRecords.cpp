// A boot-service driver of the test suite that gives plain OVMF the two platform records a
// server firmware's HOB list carries: it copies the HOB list, adds an IioUds and a PlatformInfo
// GUID HOB in front of the end HOB, and installs the copy in the configuration table in place of
// the original (the HOB list itself is read-only once DXE runs; PI 1.8, volume 3, section 4.1).
//
// The PlatformInfo byte at 0x71 of its data names the bus whose device 30, function 3 holds
// the last-level-cache register; the host harness puts a device there (Tools/Ovmf).
//
// Line it prints: "ZHOBS added bus=<n>" or "ZHOBS error <what>".
#include "Platform/Uefi/Hob.h"
#include "Tests/Firmware/Apps/AppConsole.h"

namespace zorvane::fwtest {
namespace {

constexpr EFI_GUID kIioUdsGuid = {
    0x7FF396A1, 0xEE7D, 0x431E, {0xBA, 0x53, 0x8F, 0xCA, 0x12, 0x7C, 0x44, 0xC0}};
constexpr EFI_GUID kPlatformInfoGuid = {
    0x1E2ACC41, 0xE26A, 0x483D, {0xAF, 0xC7, 0xA0, 0x56, 0xC3, 0x4E, 0x08, 0x7B}};

constexpr UINT8 kPlatformInfoBus = 0;
constexpr UINTN kPlatformInfoBusOffset = 0x71;

// HOB lengths are multiples of 8 (PI 1.8, volume 3, section 5.2).
constexpr UINT16 kIioUdsDataSize = 8;
constexpr UINT16 kPlatformInfoDataSize = 0x78;
constexpr UINT16 kIioUdsHobSize = sizeof(EFI_HOB_GUID_TYPE) + kIioUdsDataSize;
constexpr UINT16 kPlatformInfoHobSize = sizeof(EFI_HOB_GUID_TYPE) + kPlatformInfoDataSize;
static_assert(kIioUdsHobSize % 8 == 0 && kPlatformInfoHobSize % 8 == 0);
static_assert(kPlatformInfoBusOffset < kPlatformInfoDataSize);

// The phase handoff HOB that opens the list ends with the address of the end HOB.
constexpr UINTN kHandoffEndOfHobListOffset = 48;

void Fail(const char* What) {
  Print("ZHOBS error ");
  Print(What);
  PrintLineEnd();
}

void* FindHobList() {
  EFI_SYSTEM_TABLE* System = AppSystemTable();
  for (UINTN Index = 0; Index < System->NumberOfTableEntries; ++Index) {
    if (GuidsEqual(System->ConfigurationTable[Index].VendorGuid, EFI_HOB_LIST_GUID)) {
      return System->ConfigurationTable[Index].VendorTable;
    }
  }
  return nullptr;
}

void WriteGuidHob(UINT8* Place, const EFI_GUID& Name, UINT16 Length) {
  auto* Hob = reinterpret_cast<EFI_HOB_GUID_TYPE*>(Place);
  Hob->Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
  Hob->Header.HobLength = Length;
  Hob->Header.Reserved = 0;
  Hob->Name = Name;
  for (UINTN Index = sizeof(EFI_HOB_GUID_TYPE); Index < Length; ++Index) {
    Place[Index] = 0;
  }
}

}  // namespace
}  // namespace zorvane::fwtest

extern "C" EFI_STATUS EFIAPI HobRecordsEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  using namespace zorvane::fwtest;
  InitializeApp(ImageHandle, SystemTable);
  auto* List = static_cast<UINT8*>(FindHobList());
  if (List == nullptr) {
    Fail("no-hob-list");
    return EFI_NOT_FOUND;
  }
  UINTN EndOffset = 0;
  for (;;) {
    const auto* Header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(List + EndOffset);
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      break;
    }
    if (Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
      Fail("bad-hob-length");
      return EFI_VOLUME_CORRUPTED;
    }
    EndOffset += Header->HobLength;
  }
  const UINTN CopySize =
      EndOffset + kIioUdsHobSize + kPlatformInfoHobSize + sizeof(EFI_HOB_GENERIC_HEADER);
  void* Buffer = nullptr;
  if (EFI_ERROR(AppBootServices()->AllocatePool(EfiBootServicesData, CopySize, &Buffer))) {
    Fail("out-of-resources");
    return EFI_OUT_OF_RESOURCES;
  }
  auto* Copy = static_cast<UINT8*>(Buffer);
  for (UINTN Index = 0; Index < EndOffset; ++Index) {
    Copy[Index] = List[Index];
  }
  UINT8* Place = Copy + EndOffset;
  WriteGuidHob(Place, kIioUdsGuid, kIioUdsHobSize);
  Place += kIioUdsHobSize;
  WriteGuidHob(Place, kPlatformInfoGuid, kPlatformInfoHobSize);
  Place[sizeof(EFI_HOB_GUID_TYPE) + kPlatformInfoBusOffset] = kPlatformInfoBus;
  Place += kPlatformInfoHobSize;
  const auto* End = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(List + EndOffset);
  auto* NewEnd = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(Place);
  *NewEnd = *End;

  const auto* First = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(Copy);
  if (First->HobType == EFI_HOB_TYPE_HANDOFF &&
      First->HobLength >= kHandoffEndOfHobListOffset + sizeof(UINT64)) {
    *reinterpret_cast<UINT64*>(Copy + kHandoffEndOfHobListOffset) =
        reinterpret_cast<UINT64>(NewEnd);
  }
  const EFI_STATUS Status = AppBootServices()->InstallConfigurationTable(&EFI_HOB_LIST_GUID, Copy);
  if (EFI_ERROR(Status)) {
    Fail("install");
    return Status;
  }
  Print("ZHOBS added bus=");
  PrintDecimal(kPlatformInfoBus);
  PrintLineEnd();
  return EFI_SUCCESS;
}
