#include "Tests/Firmware/Apps/DriverPhaseProbes.h"

#include "Platform/Uefi/HiiProtocols.h"
#include "Platform/Uefi/MpServices.h"
#include "Tests/Firmware/Apps/AppConsole.h"
#include "Tests/Firmware/Apps/AppServices.h"

namespace zorvane::fwtest {
namespace {

// Long enough that the counter's rate is good to a few parts in ten thousand even when the
// host preempts the virtual processor now and then.
constexpr UINTN kRateMeasureMicroseconds = 100'000;
constexpr UINT64 kMicrosecondsPerSecond = 1'000'000;

// One probed member: its first entry, its last return, and how often it was called.
struct MemberMarks {
  const char* EntryName;
  const char* ReturnName;
  const char* CallsName;
  UINT64 FirstEntry = 0;
  UINT64 LastReturn = 0;
  UINT64 Calls = 0;

  UINT64 Enter() {
    const UINT64 Now = ReadTimeStampCounter();
    if (Calls++ == 0) {
      FirstEntry = Now;
    }
    return Now;
  }
  void Leave() { LastReturn = ReadTimeStampCounter(); }
};

MemberMarks gProcessorCount{"mp-count-entry", "mp-count-return", "GetNumberOfProcessors"};
MemberMarks gAllAps{"all-aps-entry", "all-aps-return", "StartupAllAPs"};
MemberMarks gNewList{"new-list-entry", "new-list-return", "NewPackageList"};
MemberMarks gUpdateList{"update-list-entry", "update-list-return", "UpdatePackageList"};
MemberMarks gExportList{"export-list-entry", "export-list-return", "ExportPackageLists"};
MemberMarks gNewString{"new-string-entry", "new-string-return", "NewString"};
MemberMarks gSetString{"set-string-entry", "set-string-return", "SetString"};
MemberMarks* const kAllMarks[] = {&gProcessorCount, &gAllAps,    &gNewList,  &gUpdateList,
                                  &gExportList,     &gNewString, &gSetString};

EFI_MP_SERVICES_PROTOCOL* gMp = nullptr;
EFI_HII_DATABASE_PROTOCOL* gDatabase = nullptr;
EFI_HII_STRING_PROTOCOL* gStrings = nullptr;
EFI_MP_SERVICES_PROTOCOL gMpOriginal;
EFI_HII_DATABASE_PROTOCOL gDatabaseOriginal;
EFI_HII_STRING_PROTOCOL gStringsOriginal;
UINT64 gStartTicks = 0;
UINT64 gTicksPerSecond = 0;

EFI_STATUS EFIAPI ProbeGetNumberOfProcessors(EFI_MP_SERVICES_PROTOCOL* This, UINTN* Count,
                                             UINTN* Enabled) {
  gProcessorCount.Enter();
  const EFI_STATUS Status = gMpOriginal.GetNumberOfProcessors(This, Count, Enabled);
  gProcessorCount.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeStartupAllAPs(EFI_MP_SERVICES_PROTOCOL* This, EFI_AP_PROCEDURE Procedure,
                                     BOOLEAN SingleThread, EFI_EVENT WaitEvent,
                                     UINTN TimeoutInMicroSeconds, void* Argument,
                                     UINTN** FailedCpuList) {
  gAllAps.Enter();
  const EFI_STATUS Status = gMpOriginal.StartupAllAPs(This, Procedure, SingleThread, WaitEvent,
                                                      TimeoutInMicroSeconds, Argument,
                                                      FailedCpuList);
  gAllAps.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeNewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                      const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                      EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
  gNewList.Enter();
  const EFI_STATUS Status = gDatabaseOriginal.NewPackageList(This, PackageList, DriverHandle, Handle);
  gNewList.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeUpdatePackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                         EFI_HII_HANDLE Handle,
                                         const EFI_HII_PACKAGE_LIST_HEADER* PackageList) {
  gUpdateList.Enter();
  const EFI_STATUS Status = gDatabaseOriginal.UpdatePackageList(This, Handle, PackageList);
  gUpdateList.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeExportPackageLists(const EFI_HII_DATABASE_PROTOCOL* This,
                                          EFI_HII_HANDLE Handle, UINTN* BufferSize,
                                          EFI_HII_PACKAGE_LIST_HEADER* Buffer) {
  gExportList.Enter();
  const EFI_STATUS Status = gDatabaseOriginal.ExportPackageLists(This, Handle, BufferSize, Buffer);
  gExportList.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeNewString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                 EFI_STRING_ID* StringId, const CHAR8* Language,
                                 const CHAR16* LanguageName, const CHAR16* String,
                                 const EFI_FONT_INFO* FontInfo) {
  gNewString.Enter();
  const EFI_STATUS Status = gStringsOriginal.NewString(This, PackageList, StringId, Language,
                                                       LanguageName, String, FontInfo);
  gNewString.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeSetString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                 EFI_STRING_ID StringId, const CHAR8* Language,
                                 const CHAR16* String, const EFI_FONT_INFO* FontInfo) {
  gSetString.Enter();
  const EFI_STATUS Status =
      gStringsOriginal.SetString(This, PackageList, StringId, Language, String, FontInfo);
  gSetString.Leave();
  return Status;
}

void EFIAPI IdleProcedure(void* Argument) { static_cast<void>(Argument); }

// The firmware's own cost of running nothing on every application processor, one after another
// and all at once: what the MP services add to any collection on this machine. Measured after
// the driver, so that its first dispatch is the one the driver's time holds.
void PrintIdleDispatch(const char* Mode, BOOLEAN SingleThread) {
  if (gMp == nullptr) {
    return;
  }
  const UINT64 Before = ReadTimeStampCounter();
  gMp->StartupAllAPs(gMp, IdleProcedure, SingleThread, nullptr, 0, nullptr, nullptr);
  Print("ZPHASE idle ");
  Print(Mode);
  Print(" ");
  PrintDecimal(ReadTimeStampCounter() - Before);
  PrintLineEnd();
}

void PrintMark(const char* Name, UINT64 Ticks) {
  Print("ZPHASE ");
  Print(Name);
  Print(" ");
  PrintDecimal(Ticks - gStartTicks);
  PrintLineEnd();
}

}  // namespace

void ArmDriverPhaseProbes() {
  const UINT64 Before = ReadTimeStampCounter();
  AppBootServices()->Stall(kRateMeasureMicroseconds);
  gTicksPerSecond =
      (ReadTimeStampCounter() - Before) * kMicrosecondsPerSecond / kRateMeasureMicroseconds;

  gMp = LocateAppProtocol<EFI_MP_SERVICES_PROTOCOL>(EFI_MP_SERVICES_PROTOCOL_GUID);
  gDatabase = LocateAppProtocol<EFI_HII_DATABASE_PROTOCOL>(EFI_HII_DATABASE_PROTOCOL_GUID);
  gStrings = LocateAppProtocol<EFI_HII_STRING_PROTOCOL>(EFI_HII_STRING_PROTOCOL_GUID);
  if (gMp != nullptr) {
    gMpOriginal = *gMp;
    gMp->GetNumberOfProcessors = ProbeGetNumberOfProcessors;
    gMp->StartupAllAPs = ProbeStartupAllAPs;
  }
  if (gDatabase != nullptr) {
    gDatabaseOriginal = *gDatabase;
    gDatabase->NewPackageList = ProbeNewPackageList;
    gDatabase->UpdatePackageList = ProbeUpdatePackageList;
    gDatabase->ExportPackageLists = ProbeExportPackageLists;
  }
  if (gStrings != nullptr) {
    gStringsOriginal = *gStrings;
    gStrings->NewString = ProbeNewString;
    gStrings->SetString = ProbeSetString;
  }
}

void StartDriverPhaseClock(UINT64 StartTicks) { gStartTicks = StartTicks; }

void DisarmDriverPhaseProbes(UINT64 EndTicks) {
  if (gMp != nullptr) {
    *gMp = gMpOriginal;
  }
  if (gDatabase != nullptr) {
    *gDatabase = gDatabaseOriginal;
  }
  if (gStrings != nullptr) {
    *gStrings = gStringsOriginal;
  }
  Print("ZPHASE tsc-hz ");
  PrintDecimal(gTicksPerSecond);
  PrintLineEnd();
  for (const MemberMarks* Marks : kAllMarks) {
    if (Marks->Calls != 0) {
      PrintMark(Marks->EntryName, Marks->FirstEntry);
      PrintMark(Marks->ReturnName, Marks->LastReturn);
    }
    Print("ZPHASE calls ");
    Print(Marks->CallsName);
    Print(" ");
    PrintDecimal(Marks->Calls);
    PrintLineEnd();
  }
  PrintMark("return", EndTicks);
  PrintIdleDispatch("serial", TRUE);
  PrintIdleDispatch("parallel", FALSE);
}

}  // namespace zorvane::fwtest
