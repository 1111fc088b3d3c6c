// ZorvanePage.efi: a UEFI shell application that reads the processor page back from the
// firmware's HII database and prints it as `zorvane simulate` does, so that the page of a real
// board can be carried off it and compared:
//   ZorvanePage.efi [-f text|lines|json] [-l LANGUAGE] [-o FILE]
// The page goes to the console; with -o it is also written, as UTF-8, to FILE (a shell name:
// "fs0:\page.txt", or relative to the current directory). Errors go to the standard error
// console as one line. Statuses: EFI_SUCCESS; EFI_INVALID_PARAMETER for a bad command line;
// EFI_NOT_FOUND when the firmware holds no page; EFI_INVALID_LANGUAGE when the page has no
// strings in the language; EFI_PROTOCOL_ERROR when the page's package list is malformed (what
// could be read is still printed); the shell's status when the file cannot be written.
#include "Application/ZorvanePage/PageArguments.h"
#include "Application/ZorvanePage/PageFormats.h"
#include "Application/ZorvanePage/PageReader.h"
#include "Platform/Uefi/Shell.h"
#include "Platform/Uefi/SimpleTextIo.h"

namespace zorvane::page {
namespace {

constexpr UINTN kConsoleChunk = 256;
constexpr UINTN kHexDigitsOfStatus = 16;

EFI_SYSTEM_TABLE* gSystem = nullptr;

void Say(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console, const CHAR16* Text) {
  Console->OutputString(Console, Text);
}

// "ZorvanePage: <what>[: '<argument>'][ (<status>)]" and a line end, on the error console.
void ReportError(const CHAR16* What, const CHAR16* Argument = nullptr,
                 const EFI_STATUS* Status = nullptr) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Errors = gSystem->StdErr != nullptr ? gSystem->StdErr
                                                                       : gSystem->ConOut;
  Say(Errors, u"ZorvanePage: ");
  Say(Errors, What);
  if (Argument != nullptr) {
    Say(Errors, u": '");
    Say(Errors, Argument);
    Say(Errors, u"'");
  }
  if (Status != nullptr) {
    CHAR16 Hex[] = u" (status 0x0000000000000000)";
    constexpr UINTN kFirstDigit = 10;
    for (UINTN Digit = 0; Digit < kHexDigitsOfStatus; ++Digit) {
      const UINTN Nibble = (*Status >> (4 * (kHexDigitsOfStatus - 1 - Digit))) & 0xF;
      Hex[kFirstDigit + Digit] = u"0123456789ABCDEF"[Nibble];
    }
    Say(Errors, Hex);
  }
  Say(Errors, u"\r\n");
}

// The console: '\n' becomes CR LF, text goes out a chunk at a time.
struct ConsoleWriter {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Console;
  CHAR16 Buffer[kConsoleChunk + 1];
  UINTN Used = 0;

  void Flush() {
    Buffer[Used] = 0;
    if (Used != 0) {
      Console->OutputString(Console, Buffer);
    }
    Used = 0;
  }
  void Add(CHAR16 Character) {
    if (Used + 2 > kConsoleChunk) {
      Flush();
    }
    if (Character == u'\n') {
      Buffer[Used++] = u'\r';
    }
    Buffer[Used++] = Character;
  }
  static void Write(void* Context, const CHAR16* Text, UINTN Length) {
    auto* Writer = static_cast<ConsoleWriter*>(Context);
    for (UINTN Index = 0; Index < Length; ++Index) {
      Writer->Add(Text[Index]);
    }
  }
};

// A file of the shell; the first failure is kept.
struct ShellFile {
  EFI_SHELL_PROTOCOL* Shell;
  SHELL_FILE_HANDLE File;
  EFI_STATUS Status = EFI_SUCCESS;

  static void Flush(void* Context, const UINT8* Bytes, UINTN Length) {
    auto* Target = static_cast<ShellFile*>(Context);
    if (EFI_ERROR(Target->Status)) {
      return;
    }
    UINTN Size = Length;
    Target->Status = Target->Shell->WriteFile(Target->File, &Size, const_cast<UINT8*>(Bytes));
    if (!EFI_ERROR(Target->Status) && Size != Length) {
      Target->Status = EFI_VOLUME_FULL;
    }
  }
};

// Writes the page to a shell file, replacing what the file held.
EFI_STATUS WritePageFile(const CHAR16* Name, const PageContent& Page, PageFormat Format) {
  EFI_SHELL_PROTOCOL* Shell = nullptr;
  if (EFI_ERROR(gSystem->BootServices->LocateProtocol(&EFI_SHELL_PROTOCOL_GUID, nullptr,
                                                      reinterpret_cast<void**>(&Shell)))) {
    ReportError(u"-o needs the UEFI shell (no shell protocol); not written", Name);
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS Status = Shell->DeleteFileByName(Name);
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    ReportError(u"cannot replace the file", Name, &Status);
    return Status;
  }
  ShellFile Target{Shell, nullptr};
  Status = Shell->OpenFileByName(
      Name, &Target.File, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
  if (EFI_ERROR(Status)) {
    ReportError(u"cannot create the file", Name, &Status);
    return Status;
  }
  // 4 KB kept off the firmware's stack, all zero until it starts (so no bytes in the image).
  static Utf8Writer Writer(nullptr, nullptr);
  Writer.Restart(ShellFile::Flush, &Target);
  WritePage(Page, Format, Writer.Output());
  Writer.Finish();
  const EFI_STATUS Closed = Shell->CloseFile(Target.File);
  Status = EFI_ERROR(Target.Status) ? Target.Status : Closed;
  if (EFI_ERROR(Status)) {
    ReportError(u"cannot write the file", Name, &Status);
  }
  return Status;
}

// The page's title and lines in the arguments' language, then the outputs.
EFI_STATUS ShowPage(const PageServices& Services, const PageForm& Form,
                    const PageArguments& Arguments) {
  PageLine* Lines = nullptr;
  if (Form.StatementCount != 0 &&
      EFI_ERROR(Services.BootServices->AllocatePool(
          EfiBootServicesData, Form.StatementCount * sizeof(PageLine),
          reinterpret_cast<void**>(&Lines)))) {
    ReportError(u"out of memory for the page's lines");
    return EFI_OUT_OF_RESOURCES;
  }
  PageContent Page{{Form.Title, nullptr}, Lines, Form.StatementCount};
  CHAR16* Title = nullptr;
  EFI_STATUS Status =
      ReadPageText(Services, Form.Handle, Arguments.Language, Form.Title, &Title);
  if (Status == EFI_INVALID_LANGUAGE) {
    CHAR16 Language[kMaximumLanguageLength + 1];
    for (UINTN Index = 0; Index <= kMaximumLanguageLength; ++Index) {
      Language[Index] = static_cast<CHAR16>(Arguments.Language[Index]);
    }
    ReportError(u"the page has no strings in this language", Language);
  } else {
    Page.Title.Text = Title;
    Status = EFI_SUCCESS;
    for (UINTN Index = 0; Index < Form.StatementCount; ++Index) {
      Lines[Index] = {Form.Prompts[Index], nullptr};
      CHAR16* Text = nullptr;
      const EFI_STATUS Read =
          ReadPageText(Services, Form.Handle, Arguments.Language, Form.Prompts[Index], &Text);
      if (Read == EFI_OUT_OF_RESOURCES) {
        Status = Read;
      }
      Lines[Index].Text = Text;
    }
    if (EFI_ERROR(Status)) {
      ReportError(u"out of memory for the page's strings");
    } else {
      static ConsoleWriter Console{};
      Console.Console = gSystem->ConOut;
      Console.Used = 0;
      WritePage(Page, Arguments.Format, PageOutput{ConsoleWriter::Write, &Console});
      Console.Flush();
      if (Arguments.OutputFile != nullptr) {
        Status = WritePageFile(Arguments.OutputFile, Page, Arguments.Format);
      }
    }
    for (UINTN Index = 0; Index < Form.StatementCount; ++Index) {
      ReleasePageText(Services, const_cast<CHAR16*>(Lines[Index].Text));
    }
  }
  ReleasePageText(Services, Title);
  if (Lines != nullptr) {
    Services.BootServices->FreePool(Lines);
  }
  return Status;
}

template <typename Protocol>
Protocol* Locate(const EFI_GUID& Guid) {
  void* Interface = nullptr;
  if (EFI_ERROR(gSystem->BootServices->LocateProtocol(&Guid, nullptr, &Interface))) {
    return nullptr;
  }
  return static_cast<Protocol*>(Interface);
}

EFI_STATUS Run(EFI_HANDLE ImageHandle) {
  // Started without the shell (as a boot option): no arguments, the defaults.
  const CHAR16* const kNoArguments[] = {u"ZorvanePage.efi"};
  UINTN Argc = 1;
  const CHAR16* const* Argv = kNoArguments;
  EFI_SHELL_PARAMETERS_PROTOCOL* Parameters = nullptr;
  if (!EFI_ERROR(gSystem->BootServices->HandleProtocol(
          ImageHandle, &EFI_SHELL_PARAMETERS_PROTOCOL_GUID,
          reinterpret_cast<void**>(&Parameters))) &&
      Parameters->Argc != 0 && Parameters->Argv != nullptr) {
    Argc = Parameters->Argc;
    Argv = Parameters->Argv;
  }
  PageArguments Arguments;
  ArgumentProblem Problem;
  if (!ParsePageArguments(Argc, Argv, &Arguments, &Problem)) {
    ReportError(Problem.Message, Problem.Argument);
    ReportError(kPageUsage);
    return EFI_INVALID_PARAMETER;
  }
  if (Arguments.Help) {
    Say(gSystem->ConOut, kPageUsage);
    Say(gSystem->ConOut,
        u"\r\nPrints the \"All Cpu Information\" page from the HII database as text, lines or "
        u"json (default text, en-US); -o also writes it to FILE as UTF-8.\r\n");
    return EFI_SUCCESS;
  }
  const PageServices Services{
      gSystem->BootServices,
      Locate<EFI_HII_DATABASE_PROTOCOL>(EFI_HII_DATABASE_PROTOCOL_GUID),
      Locate<EFI_HII_STRING_PROTOCOL>(EFI_HII_STRING_PROTOCOL_GUID)};
  if (Services.Database == nullptr || Services.Strings == nullptr) {
    ReportError(u"the firmware has no HII database or HII string protocol");
    return EFI_NOT_FOUND;
  }
  PageForm Form;
  EFI_STATUS Status = ReadPageForm(Services, &Form);
  if (Status == EFI_NOT_FOUND) {
    ReportError(u"no \"All Cpu Information\" page in the HII database (no package list "
                u"{DBF338FE-93BE-46D6-ADF5-C17C2236D838}); is the Zorvane driver loaded?");
    return EFI_NOT_FOUND;
  }
  if (EFI_ERROR(Status)) {
    ReportError(u"cannot read the page", nullptr, &Status);
    ReleasePageForm(Services, &Form);
    return Status;
  }
  Status = ShowPage(Services, Form, Arguments);
  if (!EFI_ERROR(Status) && Form.Problem != nullptr) {
    ReportError(u"the page's package list is malformed; what could be read is shown");
    Status = EFI_PROTOCOL_ERROR;
  }
  ReleasePageForm(Services, &Form);
  return Status;
}

}  // namespace
}  // namespace zorvane::page

extern "C" EFI_STATUS EFIAPI ZorvanePageEntry(EFI_HANDLE ImageHandle,
                                              EFI_SYSTEM_TABLE* SystemTable) {
  zorvane::page::gSystem = SystemTable;
  return zorvane::page::Run(ImageHandle);
}
