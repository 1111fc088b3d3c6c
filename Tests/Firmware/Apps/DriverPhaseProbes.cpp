#include "Tests/Firmware/Apps/DriverPhaseProbes.h"

#include "Cpu/Dxe/Zorvane/Include/ZorvanePageIdentity.h"
#include "Platform/Uefi/HiiProtocols.h"
#include "Platform/Uefi/MpServices.h"
#include "Tests/Firmware/Apps/AppConsole.h"
#include "Tests/Firmware/Apps/AppServices.h"

namespace zorvane::fwtest {
namespace {

// The counter's rate is measured against the q35 machine's ACPI power-management timer over a
// window of Stall, counting the timer ticks that really passed: when the host takes the virtual
// processor away, Stall returns late, and a rate taken against the nominal window would come out
// high (the window's microseconds are then only the lower bound). ICH9's LPC bridge (0:31.0)
// holds the ACPI I/O base in bits 15:7 of its register 0x40, read through the legacy
// configuration ports (PCI Local Bus 3.0, section 3.2.2.3.2); the timer is the 24-bit count at
// base + 8, at 3.579545 MHz (ACPI 6.4, section 4.8.3.3).
constexpr UINTN kRateMeasureMicroseconds = 250'000;
constexpr UINT64 kMicrosecondsPerSecond = 1'000'000;
constexpr UINT16 kPciConfigAddressPort = 0xCF8;
constexpr UINT16 kPciConfigDataPort = 0xCFC;
constexpr UINT32 kLpcAcpiBaseConfigAddress = 0x8000F840;
constexpr UINT32 kLpcAcpiBaseMask = 0xFF80;
constexpr UINT16 kPmTimerOffset = 8;
constexpr UINT64 kPmTimerHz = 3'579'545;
constexpr UINT32 kPmTimerMask = 0xFFFFFF;
// A timer read whose two counter reads around it lie further apart than this was interrupted,
// and is taken again (at most this many times).
constexpr UINT64 kMaximumReadSpreadTicks = 50'000;
constexpr UINTN kReadAttempts = 32;
// How often each part of the floor is measured after the driver: the all-at-once empty dispatch
// varies by a quarter and more from one call to the next (the firmware wakes every processor
// anew, and the host schedules their threads).
constexpr UINTN kFloorSamples = 5;

// Set while an HII member runs: the pool calls the database makes inside it are not the
// driver's.
bool gInsideHii = false;

// One probed member: its first entry, its last return, how often it was called and the ticks
// spent in it.
struct MemberMarks {
  const char* EntryName;
  const char* ReturnName;
  const char* CallsName;
  bool HiiMember = false;
  UINT64 FirstEntry = 0;
  UINT64 LastReturn = 0;
  UINT64 Calls = 0;
  UINT64 Inside = 0;
  UINT64 LastEntry = 0;

  UINT64 Enter() {
    const UINT64 Now = ReadTimeStampCounter();
    if (Calls++ == 0) {
      FirstEntry = Now;
    }
    LastEntry = Now;
    gInsideHii = gInsideHii || HiiMember;
    return Now;
  }
  void Leave() {
    LastReturn = ReadTimeStampCounter();
    Inside += LastReturn - LastEntry;
    gInsideHii = gInsideHii && !HiiMember;
  }
};

MemberMarks gProcessorCount{"mp-count-entry", "mp-count-return", "GetNumberOfProcessors"};
MemberMarks gAllAps{"all-aps-entry", "all-aps-return", "StartupAllAPs"};
MemberMarks gNewList{"new-list-entry", "new-list-return", "NewPackageList", true};
MemberMarks gUpdateList{"update-list-entry", "update-list-return", "UpdatePackageList", true};
MemberMarks gExportList{"export-list-entry", "export-list-return", "ExportPackageLists", true};
MemberMarks gNewString{"new-string-entry", "new-string-return", "NewString", true};
MemberMarks gSetString{"set-string-entry", "set-string-return", "SetString", true};
// Boot services the driver's start-up calls: the first LocateProtocol follows the debug port
// set-up and the firmware tables, the last one (the MP services) comes just before
// GetNumberOfProcessors, and InstallConfigurationTable follows the TSC measurement.
MemberMarks gLocate{"locate-entry", "locate-return", "LocateProtocol"};
MemberMarks gInstallTable{"install-table-entry", "install-table-return",
                          "InstallConfigurationTable"};
// Boot services the driver's tables and page lists cost.
MemberMarks gAllocatePool{"allocate-pool-entry", "allocate-pool-return", "AllocatePool"};
MemberMarks gFreePool{"free-pool-entry", "free-pool-return", "FreePool"};
MemberMarks gAllocatePages{"allocate-pages-entry", "allocate-pages-return", "AllocatePages"};
MemberMarks gFreePages{"free-pages-entry", "free-pages-return", "FreePages"};
MemberMarks* const kAllMarks[] = {&gProcessorCount, &gAllAps,        &gNewList,  &gUpdateList,
                                  &gExportList,     &gNewString,     &gSetString, &gLocate,
                                  &gInstallTable,   &gAllocatePool,  &gFreePool, &gAllocatePages,
                                  &gFreePages};

EFI_MP_SERVICES_PROTOCOL* gMp = nullptr;
EFI_HII_DATABASE_PROTOCOL* gDatabase = nullptr;
EFI_HII_STRING_PROTOCOL* gStrings = nullptr;
EFI_MP_SERVICES_PROTOCOL gMpOriginal;
EFI_HII_DATABASE_PROTOCOL gDatabaseOriginal;
EFI_HII_STRING_PROTOCOL gStringsOriginal;
EFI_LOCATE_PROTOCOL gLocateOriginal = nullptr;
EFI_INSTALL_CONFIGURATION_TABLE gInstallTableOriginal = nullptr;
EFI_ALLOCATE_POOL gAllocatePoolOriginal = nullptr;
EFI_FREE_POOL gFreePoolOriginal = nullptr;
EFI_ALLOCATE_PAGES gAllocatePagesOriginal = nullptr;
EFI_FREE_PAGES gFreePagesOriginal = nullptr;

UINT64 gStartTicks = 0;
// While set, every probe returns at its first instruction, calling nothing (see WarmProbeCode).
bool gWarmingUp = false;
UINT64 gTicksPerSecond = 0;
UINT64 gTicksPerNominalSecond = 0;

EFI_STATUS EFIAPI ProbeGetNumberOfProcessors(EFI_MP_SERVICES_PROTOCOL* This, UINTN* Count,
                                             UINTN* Enabled) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gProcessorCount.Enter();
  const EFI_STATUS Status = gMpOriginal.GetNumberOfProcessors(This, Count, Enabled);
  gProcessorCount.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeStartupAllAPs(EFI_MP_SERVICES_PROTOCOL* This, EFI_AP_PROCEDURE Procedure,
                                     BOOLEAN SingleThread, EFI_EVENT WaitEvent,
                                     UINTN TimeoutInMicroSeconds, void* Argument,
                                     UINTN** FailedCpuList) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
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
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gNewList.Enter();
  const EFI_STATUS Status = gDatabaseOriginal.NewPackageList(This, PackageList, DriverHandle, Handle);
  gNewList.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeUpdatePackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                         EFI_HII_HANDLE Handle,
                                         const EFI_HII_PACKAGE_LIST_HEADER* PackageList) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gUpdateList.Enter();
  const EFI_STATUS Status = gDatabaseOriginal.UpdatePackageList(This, Handle, PackageList);
  gUpdateList.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeExportPackageLists(const EFI_HII_DATABASE_PROTOCOL* This,
                                          EFI_HII_HANDLE Handle, UINTN* BufferSize,
                                          EFI_HII_PACKAGE_LIST_HEADER* Buffer) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gExportList.Enter();
  const EFI_STATUS Status = gDatabaseOriginal.ExportPackageLists(This, Handle, BufferSize, Buffer);
  gExportList.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeNewString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                 EFI_STRING_ID* StringId, const CHAR8* Language,
                                 const CHAR16* LanguageName, const CHAR16* String,
                                 const EFI_FONT_INFO* FontInfo) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gNewString.Enter();
  const EFI_STATUS Status = gStringsOriginal.NewString(This, PackageList, StringId, Language,
                                                       LanguageName, String, FontInfo);
  gNewString.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeSetString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                 EFI_STRING_ID StringId, const CHAR8* Language,
                                 const CHAR16* String, const EFI_FONT_INFO* FontInfo) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gSetString.Enter();
  const EFI_STATUS Status =
      gStringsOriginal.SetString(This, PackageList, StringId, Language, String, FontInfo);
  gSetString.Leave();
  return Status;
}

UINT32 PortIn32(UINT16 Port) {
  UINT32 Value = 0;
  __asm__ volatile("inl %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

void PortOut32(UINT16 Port, UINT32 Value) {
  __asm__ volatile("outl %0, %1" : : "a"(Value), "Nd"(Port));
}

struct TimerReading {
  UINT64 Counter;  // the time-stamp counter at the timer read
  UINT32 Timer;
};

TimerReading ReadTimers(UINT16 Port) {
  TimerReading Reading = {};
  for (UINTN Attempt = 0; Attempt < kReadAttempts; ++Attempt) {
    const UINT64 Before = ReadTimeStampCounter();
    const UINT32 Timer = PortIn32(Port) & kPmTimerMask;
    const UINT64 After = ReadTimeStampCounter();
    Reading = {Before + (After - Before) / 2, Timer};
    if (After - Before <= kMaximumReadSpreadTicks) {
      break;
    }
  }
  return Reading;
}

// Ticks per second against the ACPI timer, or 0 when no timer counts at the port; Nominal gets
// the rate against the window Stall was asked for, for comparison.
UINT64 MeasureTicksPerSecond(UINT64* Nominal) {
  PortOut32(kPciConfigAddressPort, kLpcAcpiBaseConfigAddress);
  const UINT16 Port =
      static_cast<UINT16>((PortIn32(kPciConfigDataPort) & kLpcAcpiBaseMask) + kPmTimerOffset);
  const TimerReading Start = ReadTimers(Port);
  AppBootServices()->Stall(kRateMeasureMicroseconds);
  const TimerReading End = ReadTimers(Port);
  *Nominal = (End.Counter - Start.Counter) * kMicrosecondsPerSecond / kRateMeasureMicroseconds;
  const UINT64 TimerTicks = (End.Timer - Start.Timer) & kPmTimerMask;
  return TimerTicks == 0 ? 0 : (End.Counter - Start.Counter) * kPmTimerHz / TimerTicks;
}

EFI_STATUS EFIAPI ProbeLocateProtocol(const EFI_GUID* Protocol, void* Registration,
                                      void** Interface) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gLocate.Enter();
  const EFI_STATUS Status = gLocateOriginal(Protocol, Registration, Interface);
  gLocate.Leave();
  return Status;
}

// The pool calls the driver makes itself: its tables, its package list and their release, whose
// cost grows with the processor count (with the bytes handed out and taken back).
EFI_STATUS EFIAPI ProbeAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, void** Buffer) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  if (gInsideHii) {
    return gAllocatePoolOriginal(PoolType, Size, Buffer);
  }
  gAllocatePool.Enter();
  const EFI_STATUS Status = gAllocatePoolOriginal(PoolType, Size, Buffer);
  gAllocatePool.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeFreePool(void* Buffer) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  if (gInsideHii) {
    return gFreePoolOriginal(Buffer);
  }
  gFreePool.Enter();
  const EFI_STATUS Status = gFreePoolOriginal(Buffer);
  gFreePool.Leave();
  return Status;
}

// The page allocations the driver makes itself, for its large blocks.
EFI_STATUS EFIAPI ProbeAllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
                                     UINTN Pages, EFI_PHYSICAL_ADDRESS* Memory) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  if (gInsideHii) {
    return gAllocatePagesOriginal(Type, MemoryType, Pages, Memory);
  }
  gAllocatePages.Enter();
  const EFI_STATUS Status = gAllocatePagesOriginal(Type, MemoryType, Pages, Memory);
  gAllocatePages.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeFreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  if (gInsideHii) {
    return gFreePagesOriginal(Memory, Pages);
  }
  gFreePages.Enter();
  const EFI_STATUS Status = gFreePagesOriginal(Memory, Pages);
  gFreePages.Leave();
  return Status;
}

EFI_STATUS EFIAPI ProbeInstallConfigurationTable(const EFI_GUID* Guid, void* Table) {
  if (gWarmingUp) {
    return EFI_SUCCESS;
  }
  gInstallTable.Enter();
  const EFI_STATUS Status = gInstallTableOriginal(Guid, Table);
  gInstallTable.Leave();
  return Status;
}

// The boot services table's CRC after a member changed (UEFI 2.10, section 4.2).
void ResealBootServices() {
  EFI_BOOT_SERVICES* BootServices = AppBootServices();
  UINT32 Crc = 0;
  BootServices->Hdr.CRC32 = 0;
  ServiceAs<EFI_CALCULATE_CRC32>(BootServices->CalculateCrc32)(
      BootServices, BootServices->Hdr.HeaderSize, &Crc);
  BootServices->Hdr.CRC32 = Crc;
}

void EFIAPI IdleProcedure(void* Argument) { static_cast<void>(Argument); }

bool SameGuid(const void* Left, const EFI_GUID& Right) {
  const auto* A = static_cast<const UINT8*>(Left);
  const auto* B = reinterpret_cast<const UINT8*>(&Right);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    if (A[Index] != B[Index]) {
      return false;
    }
  }
  return true;
}

// The page's package list as the database holds it after the driver, in pool memory, or null.
EFI_HII_PACKAGE_LIST_HEADER* ExportPageList() {
  EFI_BOOT_SERVICES* BootServices = AppBootServices();
  UINTN HandlesSize = 0;
  EFI_HII_HANDLE Probe = nullptr;
  if (gDatabase->ListPackageLists(gDatabase, EFI_HII_PACKAGE_FORMS, nullptr, &HandlesSize,
                                  &Probe) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  void* Handles = nullptr;
  if (EFI_ERROR(BootServices->AllocatePool(EfiBootServicesData, HandlesSize, &Handles)) ||
      EFI_ERROR(gDatabase->ListPackageLists(gDatabase, EFI_HII_PACKAGE_FORMS, nullptr,
                                            &HandlesSize, static_cast<EFI_HII_HANDLE*>(Handles)))) {
    return nullptr;
  }
  EFI_HII_PACKAGE_LIST_HEADER* Found = nullptr;
  for (UINTN Index = 0; Found == nullptr && Index < HandlesSize / sizeof(EFI_HII_HANDLE); ++Index) {
    const EFI_HII_HANDLE Handle = static_cast<EFI_HII_HANDLE*>(Handles)[Index];
    UINTN Size = 0;
    void* List = nullptr;
    if (gDatabase->ExportPackageLists(gDatabase, Handle, &Size, nullptr) != EFI_BUFFER_TOO_SMALL ||
        EFI_ERROR(BootServices->AllocatePool(EfiBootServicesData, Size, &List))) {
      continue;
    }
    if (!EFI_ERROR(gDatabase->ExportPackageLists(
            gDatabase, Handle, &Size, static_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List))) &&
        SameGuid(List, ProcessorFormSetGuid)) {
      Found = static_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List);
    } else {
      BootServices->FreePool(List);
    }
  }
  BootServices->FreePool(Handles);
  return Found;
}

// The floor of the page: one NewPackageList of the finished page's list, as the database holds
// it, registered once more under another list GUID and removed again at once; kFloorSamples
// times, so that the host can take their median (one registration the host held up moves it
// little).
void PrintPageListRegistrations() {
  if (gDatabase == nullptr) {
    return;
  }
  EFI_HII_PACKAGE_LIST_HEADER* List = ExportPageList();
  if (List == nullptr) {
    return;
  }
  List->PackageListGuid.Data1 ^= 0xFFFFFFFF;
  for (UINTN Sample = 0; Sample < kFloorSamples; ++Sample) {
    EFI_HII_HANDLE Copy = nullptr;
    const UINT64 Before = ReadTimeStampCounter();
    const EFI_STATUS Status = gDatabase->NewPackageList(gDatabase, List, nullptr, &Copy);
    const UINT64 Ticks = ReadTimeStampCounter() - Before;
    if (EFI_ERROR(Status)) {
      break;
    }
    gDatabase->RemovePackageList(gDatabase, Copy);
    Print("ZPHASE floor-list ");
    PrintDecimal(Ticks);
    PrintLineEnd();
  }
  AppBootServices()->FreePool(List);
}

// The firmware's own cost of running nothing on every application processor, one after another
// or all at once: what the MP services add to any collection on this machine. Measured after
// the driver, so that its first dispatch is the one the driver's time holds; Samples times.
void PrintIdleDispatch(const char* Mode, BOOLEAN SingleThread, UINTN Samples) {
  if (gMp == nullptr) {
    return;
  }
  for (UINTN Sample = 0; Sample < Samples; ++Sample) {
    const UINT64 Before = ReadTimeStampCounter();
    gMp->StartupAllAPs(gMp, IdleProcedure, SingleThread, nullptr, 0, nullptr, nullptr);
    const UINT64 Ticks = ReadTimeStampCounter() - Before;
    Print("ZPHASE idle ");
    Print(Mode);
    Print(" ");
    PrintDecimal(Ticks);
    PrintLineEnd();
  }
}

void PrintMark(const char* Name, UINT64 Ticks) {
  Print("ZPHASE ");
  Print(Name);
  Print(" ");
  PrintDecimal(Ticks - gStartTicks);
  PrintLineEnd();
}

// Under TCG the first block QEMU translates on a page of guest memory costs it a walk over every
// virtual processor's TLB, to catch writes to that code (about 12 us per processor: 3 ms at 255).
// The probes' code and the idle procedure would pay that inside the times they take, the
// driver's and the floor's; running each once before, at its first instruction only, leaves
// both with what they cost themselves.
// The function at its own address: a call the compiler cannot inline into the caller.
template <typename Function>
Function AtItsAddress(Function Entry) {
  __asm__ volatile("" : "+r"(Entry));
  return Entry;
}

void WarmProbeCode() {
  gWarmingUp = true;
  (void)AtItsAddress(ProbeGetNumberOfProcessors)(nullptr, nullptr, nullptr);
  (void)AtItsAddress(ProbeStartupAllAPs)(nullptr, nullptr, FALSE, nullptr, 0, nullptr, nullptr);
  (void)AtItsAddress(ProbeNewPackageList)(nullptr, nullptr, nullptr, nullptr);
  (void)AtItsAddress(ProbeUpdatePackageList)(nullptr, nullptr, nullptr);
  (void)AtItsAddress(ProbeExportPackageLists)(nullptr, nullptr, nullptr, nullptr);
  (void)AtItsAddress(ProbeNewString)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  (void)AtItsAddress(ProbeSetString)(nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  (void)AtItsAddress(ProbeLocateProtocol)(nullptr, nullptr, nullptr);
  (void)AtItsAddress(ProbeInstallConfigurationTable)(nullptr, nullptr);
  (void)AtItsAddress(ProbeAllocatePool)(EfiBootServicesData, 0, nullptr);
  (void)AtItsAddress(ProbeFreePool)(nullptr);
  (void)AtItsAddress(ProbeAllocatePages)(AllocateAnyPages, EfiBootServicesData, 0, nullptr);
  (void)AtItsAddress(ProbeFreePages)(0, 0);
  AtItsAddress(IdleProcedure)(nullptr);
  gWarmingUp = false;
}

// Under TCG the first block QEMU translates on a page of guest memory costs a walk over every
// virtual processor's TLB (WarmProbeCode above), and the driver pays it once for each page of its
// code that it runs, where the floor pays none. Measured on fresh pages of boot-services code,
// each holding one RET: the first call less the second, once per page (kFloorSamples pages,
// allocated together, so that no sample reuses a page an earlier one translated).
void PrintCodePageRuns() {
  EFI_BOOT_SERVICES* BootServices = AppBootServices();
  EFI_PHYSICAL_ADDRESS Pages = 0;
  if (EFI_ERROR(BootServices->AllocatePages(AllocateAnyPages, EfiBootServicesCode, kFloorSamples,
                                            &Pages))) {
    return;
  }
  constexpr UINT8 kReturnInstruction = 0xC3;
  for (UINTN Sample = 0; Sample < kFloorSamples; ++Sample) {
    const UINTN Page = static_cast<UINTN>(Pages) + Sample * EFI_PAGE_SIZE;
    *reinterpret_cast<volatile UINT8*>(Page) = kReturnInstruction;
    void (*const Function)() = AtItsAddress(reinterpret_cast<void (*)()>(Page));
    const UINT64 Start = ReadTimeStampCounter();
    Function();
    const UINT64 First = ReadTimeStampCounter();
    Function();
    const UINT64 Second = ReadTimeStampCounter();
    const UINT64 FirstRun = First - Start;
    const UINT64 Again = Second - First;
    Print("ZPHASE code-page ");
    PrintDecimal(FirstRun > Again ? FirstRun - Again : 0);
    PrintLineEnd();
  }
  BootServices->FreePages(Pages, kFloorSamples);
}

}  // namespace

void ArmDriverPhaseProbes() {
  gTicksPerSecond = MeasureTicksPerSecond(&gTicksPerNominalSecond);
  if (gTicksPerSecond == 0) {
    gTicksPerSecond = gTicksPerNominalSecond;  // no ACPI timer at the port: the nominal window
  }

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
  EFI_BOOT_SERVICES* BootServices = AppBootServices();
  gLocateOriginal = BootServices->LocateProtocol;
  gInstallTableOriginal = BootServices->InstallConfigurationTable;
  gAllocatePoolOriginal = BootServices->AllocatePool;
  gFreePoolOriginal = BootServices->FreePool;
  gAllocatePagesOriginal = BootServices->AllocatePages;
  gFreePagesOriginal = BootServices->FreePages;
  BootServices->LocateProtocol = ProbeLocateProtocol;
  BootServices->InstallConfigurationTable = ProbeInstallConfigurationTable;
  BootServices->AllocatePool = ProbeAllocatePool;
  BootServices->FreePool = ProbeFreePool;
  BootServices->AllocatePages = ProbeAllocatePages;
  BootServices->FreePages = ProbeFreePages;
  ResealBootServices();
  WarmProbeCode();
}

void StartDriverPhaseClock(UINT64 StartTicks) { gStartTicks = StartTicks; }

void DisarmDriverPhaseProbes(UINT64 EndTicks) {
  EFI_BOOT_SERVICES* BootServices = AppBootServices();
  BootServices->LocateProtocol = gLocateOriginal;
  BootServices->InstallConfigurationTable = gInstallTableOriginal;
  BootServices->AllocatePool = gAllocatePoolOriginal;
  BootServices->FreePool = gFreePoolOriginal;
  BootServices->AllocatePages = gAllocatePagesOriginal;
  BootServices->FreePages = gFreePagesOriginal;
  ResealBootServices();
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
  Print("ZPHASE tsc-hz-nominal ");
  PrintDecimal(gTicksPerNominalSecond);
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
    Print("ZPHASE inside ");
    Print(Marks->CallsName);
    Print(" ");
    PrintDecimal(Marks->Inside);
    PrintLineEnd();
  }
  PrintMark("return", EndTicks);
  // The floor's parts first, while nothing else ran since the driver; the one-at-a-time
  // dispatch (seconds at hundreds of processors) last, once.
  PrintIdleDispatch("parallel", FALSE, kFloorSamples);
  PrintPageListRegistrations();
  PrintCodePageRuns();
  PrintIdleDispatch("serial", TRUE, 1);
}

}  // namespace zorvane::fwtest
