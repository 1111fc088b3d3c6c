// Reads the processor page back from the firmware's HII database: the package list registered
// under the page's form set GUID, the form set's title and the prompt of every statement, and
// the strings of those ids in one language. Shared by ZorvanePage.efi and the test suite's page
// checker; freestanding, it reaches the firmware only through the protocol tables it is given.
#pragma once

#include "Platform/Uefi/HiiProtocols.h"

namespace zorvane::page {

struct PageServices {
  EFI_BOOT_SERVICES* BootServices;  // pool memory for the exported lists and the strings
  EFI_HII_DATABASE_PROTOCOL* Database;
  EFI_HII_STRING_PROTOCOL* Strings;
};

// The page's form set as the first package list under its GUID holds it.
struct PageForm {
  EFI_HII_HANDLE Handle = nullptr;
  UINTN PackageLists = 0;  // lists registered under the page's GUID
  EFI_STRING_ID Title = 0;
  // The prompt of every TEXT and SUBTITLE statement of the form set, in form order (as a setup
  // browser lists them); pool memory, released by ReleasePageForm.
  EFI_STRING_ID* Prompts = nullptr;
  UINTN StatementCount = 0;
  // Set when the list could not be read whole ("bad-package-length", "bad-opcode-length",
  // "list-error"): what was read before the fault is kept.
  const char* Problem = nullptr;
};

// Finds the page. EFI_NOT_FOUND when no package list carries the page's GUID (Form->Problem
// may then say why the database could not be listed); EFI_OUT_OF_RESOURCES when pool memory ran
// out.
[[nodiscard]] EFI_STATUS ReadPageForm(const PageServices& Services, PageForm* Form);
void ReleasePageForm(const PageServices& Services, PageForm* Form);

// The string Id of the page in Language, NUL-terminated, in pool memory that the caller hands
// to ReleasePageText. Id 0 gives EFI_NOT_FOUND without asking the database. Other errors are the
// string protocol's (EFI_INVALID_LANGUAGE: the page has no strings in Language; EFI_NOT_FOUND:
// no such id).
[[nodiscard]] EFI_STATUS ReadPageText(const PageServices& Services, EFI_HII_HANDLE Page,
                                      const CHAR8* Language, EFI_STRING_ID Id, CHAR16** Text);
void ReleasePageText(const PageServices& Services, CHAR16* Text);

}  // namespace zorvane::page
