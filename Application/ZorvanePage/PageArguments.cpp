/*
 * Turns the shell's argument array into a PageArguments, or into an ArgumentProblem at the first
 * argument that does not fit. ParsePageArguments resets both results, then walks the array once:
 * OptionLetter reduces an option to one lower-case letter, and the value behind it goes to
 * ParseFormat, CopyLanguage or straight into OutputFile. A repeated option overwrites the earlier
 * value. OutputFile and the problem's Argument point into the argument strings, which must outlive
 * them.
 */
#include "Application/ZorvanePage/PageArguments.h"

namespace zorvane::page {
namespace {

bool Equal(const CHAR16* A, const CHAR16* B) {
  UINTN Index = 0;
  // Stops at A's end or at the first difference, so neither string is read past its NUL: "text"
  // against "texts" stops at index 4 and compares 0 with 's'.
  for (; A[Index] != 0 && A[Index] == B[Index]; ++Index) {
  }
  return A[Index] == B[Index];
}

// "-x" or "-X": the lower-case letter, else 0.
CHAR16 OptionLetter(const CHAR16* Argument) {
  // Tested in index order, so for a lone "-" the check ends at Argument[1] and nothing behind the
  // NUL is read.
  if (Argument[0] != u'-' || Argument[1] == 0 || Argument[2] != 0) {
    return 0;
  }
  const CHAR16 Letter = Argument[1];
  return Letter >= u'A' && Letter <= u'Z' ? static_cast<CHAR16>(Letter - u'A' + u'a') : Letter;
}

bool ParseFormat(const CHAR16* Value, PageFormat* Format) {
  if (Equal(Value, u"text")) {
    *Format = PageFormat::kText;
  } else if (Equal(Value, u"lines")) {
    *Format = PageFormat::kLines;
  } else if (Equal(Value, u"json")) {
    *Format = PageFormat::kJson;
  } else {
    return false;
  }
  return true;
}

// Letters, digits and '-', not starting or ending with '-', at most the longest tag.
bool CopyLanguage(const CHAR16* Value, CHAR8* Language) {
  UINTN Length = 0;
  for (; Value[Length] != 0; ++Length) {
    const CHAR16 C = Value[Length];
    const bool Allowed = (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') ||
                         (C >= u'0' && C <= u'9') || C == u'-';
    // Refuses the 36th character, which leaves the last byte of Language for the NUL.
    if (!Allowed || Length == kMaximumLanguageLength) {
      return false;
    }
  }
  if (Length == 0 || Value[0] == u'-' || Value[Length - 1] == u'-') {
    return false;
  }
  // Runs only after the whole value passed, so a refused tag leaves Language as it was; <= copies
  // the NUL too.
  for (UINTN Index = 0; Index <= Length; ++Index) {
    Language[Index] = static_cast<CHAR8>(Value[Index]);
  }
  return true;
}

bool Fail(ArgumentProblem* Problem, const CHAR16* Message, const CHAR16* Argument) {
  Problem->Message = Message;
  Problem->Argument = Argument;
  return false;
}

}  // namespace

bool ParsePageArguments(UINTN Argc, const CHAR16* const* Argv, PageArguments* Arguments,
                        ArgumentProblem* Problem) {
  *Arguments = PageArguments{};
  *Problem = ArgumentProblem{};
  for (UINTN Index = 1; Index < Argc; ++Index) {
    const CHAR16* Argument = Argv[Index];
    const CHAR16 Letter = OptionLetter(Argument);
    if (Letter == u'h' || Letter == u'?' || Equal(Argument, u"--help")) {
      Arguments->Help = true;
      continue;
    }
    if (Letter != u'f' && Letter != u'l' && Letter != u'o') {
      return Fail(Problem, Argument[0] == u'-' ? u"unknown option" : u"unexpected argument",
                  Argument);
    }
    if (Index + 1 == Argc) {
      return Fail(Problem, u"the option needs a value", Argument);
    }
    // Takes the next argument whatever it looks like: "-o -h" names a file "-h".
    const CHAR16* Value = Argv[++Index];
    switch (Letter) {
      case u'f':
        if (!ParseFormat(Value, &Arguments->Format)) {
          return Fail(Problem, u"-f takes text, lines or json", Value);
        }
        break;
      case u'l':
        if (!CopyLanguage(Value, Arguments->Language)) {
          return Fail(Problem, u"-l takes a language tag such as en-US", Value);
        }
        break;
      default:
        if (Value[0] == 0) {
          return Fail(Problem, u"-o takes a file name", Value);
        }
        Arguments->OutputFile = Value;
        break;
    }
  }
  return true;
}

}  // namespace zorvane::page
