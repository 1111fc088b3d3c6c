// The page checker: reads the processor page back from the firmware's own HII database (with
// ZorvanePage.efi's page reader) and prints it for the host, then does what the host asks over
// the console.
//
// Lines it prints (the host harness parses them, see Tools/Ovmf/CheckerReport.h):
//   ZPAGE lists <n>                       package lists that carry the page's form set GUID
//   ZPAGE prompt <i> <id>                 the string id of every statement's prompt
//   ZPAGE <lang> title <text>             the form set title, through HiiString GetString
//   ZPAGE <lang> line <i> <text>          every statement of the form set, in form order
//   ZPAGE <lang> end <count>
//   ZTSC <hz> | ZTSC none                 the TSC frequency entry of the configuration table
//   ZCONSOLE <columns> <rows>             the console's current text mode
//   ZMCFG <base> <first bus> <last bus>   the PCI Express window the ACPI MCFG table declares
//                                         (hex), or ZMCFG none
//   ZCHECK ready                          waiting for a command key:
//     'b' opens the page in the setup browser (Form Browser 2 SendForm) until Esc;
//     'f' / 'e' set the platform language the browser shows pages in to fr-FR / en-US
//         (ZCHECK lang <status>);
//     'm' starts the firmware's setup front page (its boot option) for menu navigation;
//     'q' shuts the machine down (also after a minute without a key).
#include "Application/ZorvanePage/PageReader.h"
#include "Cpu/Dxe/Zorvane/Include/ZorvanePageIdentity.h"
#include "Platform/Uefi/ConfigurationTableGuids.h"
#include "Platform/Uefi/DevicePath.h"
#include "Platform/Uefi/FormBrowser2.h"
#include "Platform/Uefi/HiiProtocols.h"
#include "Tests/Firmware/Apps/AppConsole.h"
#include "Tests/Firmware/Apps/AppServices.h"

namespace zorvane::fwtest {
namespace {

namespace page = zorvane::page;


// The FILE_GUID of the firmware's setup front page application, as its boot option names it.
constexpr EFI_GUID kSetupFrontPageFileGuid = {
    0x462CAA21, 0x7614, 0x4503, {0x83, 0x6E, 0x8A, 0xB6, 0xF4, 0x66, 0x23, 0x31}};

constexpr const char* kLanguages[] = {"en-US", "fr-FR"};
constexpr UINTN kCommandTimeoutMilliseconds = 60'000;
constexpr UINTN kBootOptionNameLength = 9;  // "Boot####" and the NUL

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

// Finds the page and prints how many package lists carry it (and why the form could not be
// read whole, when it could not).
EFI_HII_HANDLE FindPage(const page::PageServices& Services, page::PageForm* Form) {
  const EFI_STATUS Status = page::ReadPageForm(Services, Form);
  if (Form->Problem != nullptr) {
    Print("ZPAGE ");
    Print(Form->Problem);
    PrintLineEnd();
  }
  if (Status == EFI_OUT_OF_RESOURCES) {
    Print("ZPAGE out-of-resources");
    PrintLineEnd();
  }
  Print("ZPAGE lists ");
  PrintDecimal(Form->PackageLists);
  PrintLineEnd();
  return EFI_ERROR(Status) ? nullptr : Form->Handle;
}

void PrintString(const page::PageServices& Services, EFI_HII_HANDLE Page, const char* Language,
                 EFI_STRING_ID Id) {
  CHAR16* Text = nullptr;
  const EFI_STATUS Status = page::ReadPageText(Services, Page, Language, Id, &Text);
  if (!EFI_ERROR(Status)) {
    PrintWide(Text);
  } else if (Id != 0) {
    Print("!status=");
    PrintHex(Status);
  }
  page::ReleasePageText(Services, Text);
}

void PrintPage(const page::PageServices& Services, const page::PageForm& Form) {
  for (UINTN Index = 0; Index < Form.StatementCount; ++Index) {
    Print("ZPAGE prompt ");
    PrintDecimal(Index);
    Print(" ");
    PrintDecimal(Form.Prompts[Index]);
    PrintLineEnd();
  }
  for (const char* Language : kLanguages) {
    Print("ZPAGE ");
    Print(Language);
    Print(" title ");
    PrintString(Services, Form.Handle, Language, Form.Title);
    PrintLineEnd();
    for (UINTN Index = 0; Index < Form.StatementCount; ++Index) {
      Print("ZPAGE ");
      Print(Language);
      Print(" line ");
      PrintDecimal(Index);
      Print(" ");
      PrintString(Services, Form.Handle, Language, Form.Prompts[Index]);
      PrintLineEnd();
    }
    Print("ZPAGE ");
    Print(Language);
    Print(" end ");
    PrintDecimal(Form.StatementCount);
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
  EFI_GUID FormSet = ProcessorFormSetGuid;
  EFI_BROWSER_ACTION_REQUEST Action = 0;
  const EFI_STATUS Status =
      Browser->SendForm(Browser, &Page, 1, &FormSet, PROCESSOR_FORM_ID, nullptr, &Action);
  Print("ZCHECK browser-done ");
  PrintHex(Status);
  PrintLineEnd();
}

// The platform language, in which the setup browser shows every page (UEFI 2.10, section 3.3:
// PlatformLang, an RFC 4646 tag as NUL-terminated ASCII, non-volatile, boot and run time).
void SetPlatformLanguage(const char* Tag, UINTN Size) {
  constexpr UINT32 kNonVolatileBootAndRuntime = 0x7;
  constexpr CHAR16 kName[] = u"PlatformLang";
  auto SetVariable = ServiceAs<EFI_SET_VARIABLE>(AppSystemTable()->RuntimeServices->SetVariable);
  const EFI_STATUS Status =
      SetVariable(kName, &EFI_GLOBAL_VARIABLE_GUID, kNonVolatileBootAndRuntime, Size, Tag);
  Print("ZCHECK lang ");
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
        GuidStoredAt(Option + NodeOffset + sizeof(EFI_DEVICE_PATH_PROTOCOL), kSetupFrontPageFileGuid)) {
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
  const page::PageServices Services{
      AppBootServices(),
      LocateAppProtocol<EFI_HII_DATABASE_PROTOCOL>(EFI_HII_DATABASE_PROTOCOL_GUID),
      LocateAppProtocol<EFI_HII_STRING_PROTOCOL>(EFI_HII_STRING_PROTOCOL_GUID)};
  EFI_HII_HANDLE Page = nullptr;
  page::PageForm Form;
  if (Services.Database == nullptr || Services.Strings == nullptr) {
    Print("ZPAGE no-hii");
    PrintLineEnd();
  } else {
    Page = FindPage(Services, &Form);
    if (Page != nullptr) {
      PrintPage(Services, Form);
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
      case u'f':
        SetPlatformLanguage("fr-FR", sizeof("fr-FR"));
        break;
      case u'e':
        SetPlatformLanguage("en-US", sizeof("en-US"));
        break;
      case u'q':
        ShutDown();
      default:
        break;
    }
  }
}
