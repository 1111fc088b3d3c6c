// The command line of ZorvanePage.efi, as the shell's parameters protocol hands it over:
//   ZorvanePage.efi [-f text|lines|json] [-l LANGUAGE] [-o FILE] [-h]
// Options are single letters, in either case (as shell commands take them), each value in the
// next argument. Freestanding, no allocation: the result points into the arguments.
#pragma once

#include "Application/ZorvanePage/PageFormats.h"

namespace zorvane::page {

// RFC 4646 tags as UEFI names languages (UEFI 2.10, appendix M); 35 characters hold every
// registered form.
constexpr UINTN kMaximumLanguageLength = 35;

inline constexpr const CHAR16* kPageUsage =
    u"usage: ZorvanePage.efi [-f text|lines|json] [-l LANGUAGE] [-o FILE] [-h]";

struct PageArguments {
  PageFormat Format = PageFormat::kText;
  CHAR8 Language[kMaximumLanguageLength + 1] = "en-US";
  const CHAR16* OutputFile = nullptr;  // -o: also write the page there (UTF-8)
  bool Help = false;
};

// What is wrong with a command line: a sentence, and the argument it is about (or null).
struct ArgumentProblem {
  const CHAR16* Message = nullptr;
  const CHAR16* Argument = nullptr;
};

// Argv[0] is the application's name. False, with Problem set, when the line is not valid.
[[nodiscard]] bool ParsePageArguments(UINTN Argc, const CHAR16* const* Argv,
                                      PageArguments* Arguments, ArgumentProblem* Problem);

}  // namespace zorvane::page
