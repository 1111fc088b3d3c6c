// The page checker: reads the processor page back from the firmware's own HII database and
// prints it for the host, then does what the host asks over the console.
//
// Lines it prints (the host harness parses them, see Tools/Ovmf/CheckerReport.h):
//   ZPAGE lists <n>                       package lists that carry the page's form set GUID
//   ZPAGE prompt <i> <id>                 the string id of every TEXT statement's prompt
//   ZPAGE <lang> title <text>             the form set title, through HiiString GetString
//   ZPAGE <lang> line <i> <text>          every TEXT statement of the form, in form order
//   ZPAGE <lang> end <count>
//   ZTSC <hz> | ZTSC none                 the TSC frequency entry of the configuration table
//   ZCONSOLE <columns> <rows>             the console's current text mode
//   ZMCFG <base> <first bus> <last bus>   the PCI Express window the ACPI MCFG table declares
//                                         (hex), or ZMCFG none
//   ZCHECK ready                          waiting for a command key:
//     'b' opens the page in the setup browser (Form Browser 2 SendForm) until Esc;
//     'm' starts the firmware's setup front page (its boot option) for menu navigation;
//     'q' shuts the machine down (also after a minute without a key).
#include "Platform/Uefi/ConfigurationTableGuids.h"
#include "Platform/Uefi/DevicePath.h"
#include "Platform/Uefi/FormBrowser2.h"
#include "Platform/Uefi/HiiIfr.h"
#include "Platform/Uefi/HiiProtocols.h"
#include "Tests/Firmware/Apps/AppConsole.h"
#include "Tests/Firmware/Apps/AppServices.h"

namespace zorvane::fwtest {
namespace {

constexpr EFI_GUID kProcessorFormSetGuid = {
    0xDBF338FE, 0x93BE, 0x46D6, {0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38}};
constexpr EFI_FORM_ID kProcessorFormId = 0x1234;

// The FILE_GUID of the firmware's setup front page application, as its boot option names it.
constexpr EFI_GUID kSetupFrontPageFileGuid = {
    0x462CAA21, 0x7614, 0x4503, {0x83, 0x6E, 0x8A, 0xB6, 0xF4, 0x66, 0x23, 0x31}};

constexpr const char* kLanguages[] = {"en-US", "fr-FR"};
constexpr UINTN kMaximumStatements = 4096;
constexpr UINTN kCommandTimeoutMilliseconds = 60'000;
constexpr UINTN kBootOptionNameLength = 9;  // "Boot####" and the NUL

struct PageForm {
  EFI_STRING_ID Title = 0;
  UINTN StatementCount = 0;
  EFI_STRING_ID Prompts[kMaximumStatements];
};

PageForm gForm;

void* Allocate(UINTN Size) {
  void* Buffer = nullptr;
  if (EFI_ERROR(AppBootServices()->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

void Release(void* Buffer) {
  if (Buffer != nullptr) {
    AppBootServices()->FreePool(Buffer);
  }
}

UINT16 ReadUnaligned16(const UINT8* Bytes) {
  return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8));
}

UINT32 ReadUnaligned32(const UINT8* Bytes) {
  return static_cast<UINT32>(Bytes[0]) | (static_cast<UINT32>(Bytes[1]) << 8) |
         (static_cast<UINT32>(Bytes[2]) << 16) | (static_cast<UINT32>(Bytes[3]) << 24);
}

bool GuidAt(const UINT8* Bytes, const EFI_GUID& Guid) {
  const auto* Expected = reinterpret_cast<const UINT8*>(&Guid);
  for (UINTN Index = 0; Index < sizeof(EFI_GUID); ++Index) {
    if (Bytes[Index] != Expected[Index]) {
      return false;
    }
  }
  return true;
}

// Collects the title and the prompts of the page's form from one form package, following the
// IFR scopes so that only statements inside form PROCESSOR_FORM_ID count.
void ReadFormPackage(const UINT8* Package, UINT32 PackageLength) {
  bool InFormSet = false;
  UINTN Depth = 0;
  UINTN FormDepth = 0;  // 0: not inside the page's form
  UINT32 Offset = sizeof(EFI_HII_PACKAGE_HEADER);
  while (Offset + sizeof(EFI_IFR_OP_HEADER) <= PackageLength) {
    const UINT8* OpCode = Package + Offset;
    const UINT8 Length = OpCode[1] & EFI_IFR_LENGTH_MASK;
    const bool Scope = (OpCode[1] & EFI_IFR_SCOPE_BIT) != 0;
    if (Length < sizeof(EFI_IFR_OP_HEADER) || Offset + Length > PackageLength) {
      Print("ZPAGE bad-opcode-length");
      PrintLineEnd();
      return;
    }
    switch (OpCode[0]) {
      case EFI_IFR_FORM_SET_OP:
        InFormSet = Length >= sizeof(EFI_IFR_FORM_SET) && GuidAt(OpCode + 2, kProcessorFormSetGuid);
        if (InFormSet) {
          gForm.Title = ReadUnaligned16(OpCode + offsetof(EFI_IFR_FORM_SET, FormSetTitle));
        }
        break;
      case EFI_IFR_FORM_OP:
        if (InFormSet && Length >= sizeof(EFI_IFR_FORM) &&
            ReadUnaligned16(OpCode + offsetof(EFI_IFR_FORM, FormId)) == kProcessorFormId) {
          FormDepth = Depth + 1;
        }
        break;
      case EFI_IFR_TEXT_OP:
        if (FormDepth != 0 && Depth >= FormDepth && Length >= sizeof(EFI_IFR_TEXT) &&
            gForm.StatementCount < kMaximumStatements) {
          gForm.Prompts[gForm.StatementCount++] =
              ReadUnaligned16(OpCode + offsetof(EFI_IFR_TEXT, Prompt));
        }
        break;
      case EFI_IFR_END_OP:
        if (Depth > 0) {
          --Depth;
        }
        if (FormDepth != 0 && Depth < FormDepth) {
          FormDepth = 0;
        }
        break;
      default:
        break;
    }
    if (Scope) {
      ++Depth;
    }
    Offset += Length;
  }
}

void ReadPackageList(const UINT8* List, UINTN Size) {
  const UINT32 ListLength = ReadUnaligned32(List + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength));
  UINT32 Offset = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (Offset + sizeof(EFI_HII_PACKAGE_HEADER) <= ListLength && Offset < Size) {
    const auto* Header = reinterpret_cast<const EFI_HII_PACKAGE_HEADER*>(List + Offset);
    const UINT32 Length = Header->Length();
    if (Length < sizeof(EFI_HII_PACKAGE_HEADER) || Offset + Length > ListLength) {
      Print("ZPAGE bad-package-length");
      PrintLineEnd();
      return;
    }
    if (Header->Type == EFI_HII_PACKAGE_FORMS) {
      ReadFormPackage(List + Offset, Length);
    }
    if (Header->Type == EFI_HII_PACKAGE_END) {
      return;
    }
    Offset += Length;
  }
}

// The handle of the package list that carries the page, after reading its form into gForm.
EFI_HII_HANDLE FindPage(EFI_HII_DATABASE_PROTOCOL* Database) {
  UINTN HandlesSize = 0;
  EFI_STATUS Status = Database->ListPackageLists(Database, EFI_HII_PACKAGE_FORMS, nullptr,
                                                 &HandlesSize, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    Print("ZPAGE lists 0");
    PrintLineEnd();
    return nullptr;
  }
  auto* Handles = static_cast<EFI_HII_HANDLE*>(Allocate(HandlesSize));
  if (Handles == nullptr ||
      EFI_ERROR(Database->ListPackageLists(Database, EFI_HII_PACKAGE_FORMS, nullptr, &HandlesSize,
                                           Handles))) {
    Release(Handles);
    Print("ZPAGE list-error");
    PrintLineEnd();
    return nullptr;
  }
  EFI_HII_HANDLE Page = nullptr;
  UINTN Matches = 0;
  for (UINTN Index = 0; Index < HandlesSize / sizeof(EFI_HII_HANDLE); ++Index) {
    UINTN Size = 0;
    if (Database->ExportPackageLists(Database, Handles[Index], &Size, nullptr) !=
        EFI_BUFFER_TOO_SMALL) {
      continue;
    }
    auto* List = static_cast<UINT8*>(Allocate(Size));
    if (List == nullptr) {
      continue;
    }
    if (!EFI_ERROR(Database->ExportPackageLists(
            Database, Handles[Index], &Size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List))) &&
        GuidAt(List, kProcessorFormSetGuid)) {
      ++Matches;
      if (Page == nullptr) {
        Page = Handles[Index];
        ReadPackageList(List, Size);
      }
    }
    Release(List);
  }
  Release(Handles);
  Print("ZPAGE lists ");
  PrintDecimal(Matches);
  PrintLineEnd();
  return Page;
}

void PrintString(EFI_HII_STRING_PROTOCOL* Strings, EFI_HII_HANDLE Page, const char* Language,
                 EFI_STRING_ID Id) {
  UINTN Size = 0;
  CHAR16 Probe = 0;
  EFI_STATUS Status = Strings->GetString(Strings, Language, Page, Id, &Probe, &Size, nullptr);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    auto* Text = static_cast<CHAR16*>(Allocate(Size));
    if (Text != nullptr) {
      Status = Strings->GetString(Strings, Language, Page, Id, Text, &Size, nullptr);
      if (!EFI_ERROR(Status)) {
        PrintWide(Text);
      }
      Release(Text);
    }
  } else if (Status == EFI_SUCCESS) {
    return;  // the empty string fits the one-character probe
  }
  if (EFI_ERROR(Status)) {
    Print("!status=");
    PrintHex(Status);
  }
}

void PrintPage(EFI_HII_STRING_PROTOCOL* Strings, EFI_HII_HANDLE Page) {
  for (UINTN Index = 0; Index < gForm.StatementCount; ++Index) {
    Print("ZPAGE prompt ");
    PrintDecimal(Index);
    Print(" ");
    PrintDecimal(gForm.Prompts[Index]);
    PrintLineEnd();
  }
  for (const char* Language : kLanguages) {
    Print("ZPAGE ");
    Print(Language);
    Print(" title ");
    PrintString(Strings, Page, Language, gForm.Title);
    PrintLineEnd();
    for (UINTN Index = 0; Index < gForm.StatementCount; ++Index) {
      Print("ZPAGE ");
      Print(Language);
      Print(" line ");
      PrintDecimal(Index);
      Print(" ");
      PrintString(Strings, Page, Language, gForm.Prompts[Index]);
      PrintLineEnd();
    }
    Print("ZPAGE ");
    Print(Language);
    Print(" end ");
    PrintDecimal(gForm.StatementCount);
    PrintLineEnd();
  }
}

void PrintTscFrequency() {
  EFI_SYSTEM_TABLE* System = AppSystemTable();
  for (UINTN Index = 0; Index < System->NumberOfTableEntries; ++Index) {
    if (GuidsEqual(System->ConfigurationTable[Index].VendorGuid, TscFrequencyGuid)) {
      Print("ZTSC ");
      PrintDecimal(*static_cast<const UINT64*>(System->ConfigurationTable[Index].VendorTable));
      PrintLineEnd();
      return;
    }
  }
  Print("ZTSC none");
  PrintLineEnd();
}

// ACPI 6.4, sections 5.2.5 (RSDP) and 5.2.8 (XSDT); PCI Firmware 3.2, section 4.1.2 (MCFG).
constexpr EFI_GUID kAcpi20TableGuid = {
    0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
constexpr UINTN kRsdpXsdtAddressOffset = 24;
constexpr UINTN kAcpiHeaderLengthOffset = 4;
constexpr UINTN kAcpiHeaderSize = 36;
constexpr UINTN kMcfgFirstAllocationOffset = 44;
constexpr UINTN kMcfgStartBusOffset = 10;
constexpr UINTN kMcfgEndBusOffset = 11;

bool SignatureAt(const UINT8* Bytes, const char* Signature) {
  for (UINTN Index = 0; Signature[Index] != 0; ++Index) {
    if (Bytes[Index] != static_cast<UINT8>(Signature[Index])) {
      return false;
    }
  }
  return true;
}

UINT64 ReadUnaligned64(const UINT8* Bytes) {
  return static_cast<UINT64>(ReadUnaligned32(Bytes)) |
         (static_cast<UINT64>(ReadUnaligned32(Bytes + 4)) << 32);
}

void PrintPciExpressWindow() {
  EFI_SYSTEM_TABLE* System = AppSystemTable();
  const UINT8* Rsdp = nullptr;
  for (UINTN Index = 0; Index < System->NumberOfTableEntries; ++Index) {
    if (GuidsEqual(System->ConfigurationTable[Index].VendorGuid, kAcpi20TableGuid)) {
      Rsdp = static_cast<const UINT8*>(System->ConfigurationTable[Index].VendorTable);
    }
  }
  if (Rsdp != nullptr && SignatureAt(Rsdp, "RSD PTR ")) {
    const auto* Xsdt =
        reinterpret_cast<const UINT8*>(ReadUnaligned64(Rsdp + kRsdpXsdtAddressOffset));
    if (Xsdt != nullptr && SignatureAt(Xsdt, "XSDT")) {
      const UINT32 Length = ReadUnaligned32(Xsdt + kAcpiHeaderLengthOffset);
      for (UINTN Offset = kAcpiHeaderSize; Offset + sizeof(UINT64) <= Length;
           Offset += sizeof(UINT64)) {
        const auto* Table = reinterpret_cast<const UINT8*>(ReadUnaligned64(Xsdt + Offset));
        if (Table == nullptr || !SignatureAt(Table, "MCFG") ||
            ReadUnaligned32(Table + kAcpiHeaderLengthOffset) < kMcfgFirstAllocationOffset + 16) {
          continue;
        }
        const UINT8* Allocation = Table + kMcfgFirstAllocationOffset;
        Print("ZMCFG ");
        PrintHex(ReadUnaligned64(Allocation));
        Print(" ");
        PrintHex(Allocation[kMcfgStartBusOffset]);
        Print(" ");
        PrintHex(Allocation[kMcfgEndBusOffset]);
        PrintLineEnd();
        return;
      }
    }
  }
  Print("ZMCFG none");
  PrintLineEnd();
}

void PrintConsole() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out = AppSystemTable()->ConOut;
  UINTN Columns = 0;
  UINTN Rows = 0;
  Out->QueryMode(Out, static_cast<UINTN>(Out->Mode->Mode), &Columns, &Rows);
  Print("ZCONSOLE ");
  PrintDecimal(Columns);
  Print(" ");
  PrintDecimal(Rows);
  PrintLineEnd();
}

void OpenInBrowser(EFI_HII_HANDLE Page) {
  auto* Browser = LocateAppProtocol<EFI_FORM_BROWSER2_PROTOCOL>(EFI_FORM_BROWSER2_PROTOCOL_GUID);
  if (Browser == nullptr || Page == nullptr) {
    Print("ZCHECK browser-missing");
    PrintLineEnd();
    return;
  }
  EFI_GUID FormSet = kProcessorFormSetGuid;
  EFI_BROWSER_ACTION_REQUEST Action = 0;
  const EFI_STATUS Status =
      Browser->SendForm(Browser, &Page, 1, &FormSet, kProcessorFormId, nullptr, &Action);
  Print("ZCHECK browser-done ");
  PrintHex(Status);
  PrintLineEnd();
}

// The device path of boot option Number when it names the setup front page, else null. The
// returned buffer holds the whole load option (UEFI 2.10, section 3.1.3, EFI_LOAD_OPTION).
UINT8* ReadFrontPageOption(UINT16 Number, const EFI_DEVICE_PATH_PROTOCOL** Path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  CHAR16 Name[kBootOptionNameLength] = {u'B', u'o', u'o', u't'};
  for (UINTN Digit = 0; Digit < 4; ++Digit) {
    Name[4 + Digit] = static_cast<CHAR16>(kHex[(Number >> (12 - 4 * Digit)) & 0xF]);
  }
  Name[8] = 0;
  auto GetVariable =
      ServiceAs<EFI_GET_VARIABLE>(AppSystemTable()->RuntimeServices->GetVariable);
  UINTN Size = 0;
  if (GetVariable(Name, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &Size, nullptr) !=
      EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  auto* Option = static_cast<UINT8*>(Allocate(Size));
  if (Option == nullptr || EFI_ERROR(GetVariable(Name, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &Size,
                                                 Option))) {
    Release(Option);
    return nullptr;
  }
  constexpr UINTN kFixedPart = sizeof(UINT32) + sizeof(UINT16);
  const UINT16 PathLength = ReadUnaligned16(Option + sizeof(UINT32));
  UINTN Offset = kFixedPart;
  while (Offset + 1 < Size && ReadUnaligned16(Option + Offset) != 0) {
    Offset += sizeof(CHAR16);
  }
  Offset += sizeof(CHAR16);
  if (Offset + PathLength > Size) {
    Release(Option);
    return nullptr;
  }
  // Look for the firmware-file node anywhere in the first path of the list.
  UINTN NodeOffset = Offset;
  while (NodeOffset + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= Offset + PathLength) {
    const auto* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Option + NodeOffset);
    const UINT16 NodeLength = Node->NodeLength();
    if (NodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Node->Type == END_DEVICE_PATH_TYPE) {
      break;
    }
    if (Node->Type == MEDIA_DEVICE_PATH && Node->SubType == MEDIA_PIWG_FW_FILE_DP &&
        NodeLength >= sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) &&
        GuidAt(Option + NodeOffset + sizeof(EFI_DEVICE_PATH_PROTOCOL), kSetupFrontPageFileGuid)) {
      *Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Option + Offset);
      return Option;
    }
    NodeOffset += NodeLength;
  }
  Release(Option);
  return nullptr;
}

void OpenFrontPage() {
  auto GetVariable =
      ServiceAs<EFI_GET_VARIABLE>(AppSystemTable()->RuntimeServices->GetVariable);
  UINT16 Order[128];
  UINTN OrderSize = sizeof(Order);
  UINTN Count = 0;
  if (!EFI_ERROR(GetVariable(u"BootOrder", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &OrderSize, Order))) {
    Count = OrderSize / sizeof(UINT16);
  }
  const EFI_DEVICE_PATH_PROTOCOL* Path = nullptr;
  UINT8* Option = nullptr;
  for (UINTN Index = 0; Index < Count && Option == nullptr; ++Index) {
    Option = ReadFrontPageOption(Order[Index], &Path);
  }
  if (Option == nullptr) {
    Print("ZCHECK frontpage-missing");
    PrintLineEnd();
    return;
  }
  EFI_HANDLE Image = nullptr;
  EFI_STATUS Status = AppBootServices()->LoadImage(FALSE, AppImageHandle(),
                                                   const_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path),
                                                   nullptr, 0, &Image);
  Release(Option);
  if (!EFI_ERROR(Status)) {
    Status = AppBootServices()->StartImage(Image, nullptr, nullptr);
  }
  Print("ZCHECK frontpage-done ");
  PrintHex(Status);
  PrintLineEnd();
}

[[noreturn]] void ShutDown() {
  Print("ZCHECK shutdown");
  PrintLineEnd();
  AppSystemTable()->RuntimeServices->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  for (;;) {
    __asm__ volatile("hlt");
  }
}

}  // namespace
}  // namespace zorvane::fwtest

extern "C" EFI_STATUS EFIAPI PageCheckEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  using namespace zorvane::fwtest;
  InitializeApp(ImageHandle, SystemTable);
  auto* Database = LocateAppProtocol<EFI_HII_DATABASE_PROTOCOL>(EFI_HII_DATABASE_PROTOCOL_GUID);
  auto* Strings = LocateAppProtocol<EFI_HII_STRING_PROTOCOL>(EFI_HII_STRING_PROTOCOL_GUID);
  EFI_HII_HANDLE Page = nullptr;
  if (Database == nullptr || Strings == nullptr) {
    Print("ZPAGE no-hii");
    PrintLineEnd();
  } else {
    Page = FindPage(Database);
    if (Page != nullptr) {
      PrintPage(Strings, Page);
    }
  }
  PrintTscFrequency();
  PrintPciExpressWindow();
  PrintConsole();
  for (;;) {
    Print("ZCHECK ready");
    PrintLineEnd();
    EFI_INPUT_KEY Key = {};
    if (!WaitForKey(kCommandTimeoutMilliseconds, &Key)) {
      ShutDown();
    }
    switch (Key.UnicodeChar) {
      case u'b':
        OpenInBrowser(Page);
        break;
      case u'm':
        OpenFrontPage();
        break;
      case u'q':
        ShutDown();
      default:
        break;
    }
  }
}
