// The debug facility: debug messages, assertions and status assertions. Its only output is the
// serial debug port (Library/DebugPort). What it does is governed by the build settings
// PcdDebugFeatureMask, PcdDebugFixedLevel and the writable PcdDebugPatchableLevel.
//
// Assertion texts are part of the system's observable output, so the macros below produce them
// exactly: ASSERT(x) reports #x, ASSERT_NOT_NULL(p) reports "p != ((void *) 0)".
//
// Format directives: "%a" an ASCII string (a null one prints "(null)"), "%d" a decimal number,
// "%r" the name of an EFI_STATUS (unlisted codes print as hexadecimal), "%%" a percent sign
// (DebugFormat.h). A message's format is a template argument, split into its pieces at compile
// time, and its arguments keep their types: an `int`, a UINT8 or a UINTN are all safe for "%d"
// and "%r" (signed types print with their sign, unsigned ones as unsigned), a string for "%a",
// and any other argument type does not compile. A directive without a matching argument of its
// kind prints "<?>" instead of reading past the arguments given.
#pragma once

#include "Platform/Debug/AssertionSite.h"
#include "Platform/Debug/DebugFormat.h"
#include "Platform/Uefi/UefiStatus.h"

constexpr UINTN DEBUG_INFO = 0x00000040;
constexpr UINTN DEBUG_ERROR = 0x80000000;

// Writable level word; a message is sent only when its level AND this word is non-zero. Nothing
// in the driver writes it: a debugger patches it, and the simulator finds it by name (dlsym), so
// it keeps C linkage and stays visible outside the module.
extern "C" __attribute__((visibility("default"))) volatile UINT32 PcdDebugPatchableLevel;

// Sends "ASSERT <file>(<line>): <description>\n", then breaks or loops as the feature mask says.
void DebugAssert(const CHAR8* FileName, UINTN LineNumber, const CHAR8* Description);

[[nodiscard]] bool DebugAssertEnabled();
[[nodiscard]] bool DebugPrintEnabled();

// Every message and assertion report is formatted into a buffer of this size, NUL included.
constexpr UINTN DEBUG_TEXT_BUFFER_SIZE = 256;

// Whether messages are considered and a message of Level passes both level settings.
[[nodiscard]] bool DebugPrintLevelEnabled(UINTN Level);

// Sends the formatted text of a message.
void DebugPrintText(const CHAR8* Text, UINTN Length);

// One copy of the formatting and the sending for every message with this format, placed with
// the reports: the caller tests the levels first, so a message that is not sent costs no
// formatting.
template <DebugFormatText Format, typename... Values>
[[gnu::noinline]] void DebugPrintFormatted(Values... Arguments) {
  CHAR8 Text[DEBUG_TEXT_BUFFER_SIZE];
  DebugTextWriter Writer = DebugTextWriterOver(Text, sizeof(Text));
  PutDebugFormat<Format>(Writer, Arguments...);
  DebugPrintText(Text, Writer.Length);
}

// Formats into a 256-byte buffer and sends the text when Level passes both level settings. A
// missing (null) Format is reported as an assertion.
template <DebugFormatText Format, typename... Values>
[[gnu::always_inline]] inline void DebugPrint(UINTN Level, Values... Arguments) {
  if constexpr (!Format.Given) {
    DebugAssert(__FILE_NAME__, __LINE__, "Format != ((void *) 0)");
  } else if (DebugPrintLevelEnabled(Level)) {
    DebugPrintFormatted<Format>(Arguments...);
  }
}

// The report of a site given as its number (AssertionSite.h), the same text as the report by
// name. Argument is the status of a status assertion, or the address of the text of a site whose
// text has no number; otherwise unused.
void DebugAssertAtSite(UINT32 Site, UINTN Argument);

// The report of a site whose number holds its text too: it passes nothing else.
void DebugAssertAtListedSite(UINT32 Site);

// What a site passes along with its number.
[[nodiscard]] inline UINTN AssertionArgument(const CHAR8* Text) {
  return reinterpret_cast<UINTN>(Text);
}
[[nodiscard]] constexpr UINTN AssertionArgument(EFI_STATUS Status) { return Status; }

// Calls the report of the site where the macro stands: by the site's number where its file is
// listed (with the text's number where the text is listed too), by its file name and line where
// it is not. ListedText is the text the number stands for; a status assertion's site holds its
// fixed text and passes its status along with its number.
#define ZORVANE_ASSERT_REPORT(NamedReport, Kind, ListedText, Argument)                   \
  do {                                                                                   \
    constexpr UINT32 ZorvaneAssertionSite = AssertionSiteOf(__FILE_NAME__, __LINE__);    \
    if constexpr (ZorvaneAssertionSite != 0) {                                           \
      constexpr UINT32 ZorvaneAssertionText = NumberInList(ASSERTION_TEXTS, ListedText); \
      static_assert(Kind != AssertionKind::Status || ZorvaneAssertionText != 0,          \
                    "a status assertion's site holds its text");                        \
      constexpr UINT32 ZorvaneListedSite =                                               \
          AssertionSiteWith(ZorvaneAssertionSite, Kind, ZorvaneAssertionText);           \
      if constexpr (ZorvaneAssertionText != 0 && Kind != AssertionKind::Status) {        \
        DebugAssertAtListedSite(ZorvaneListedSite);                                      \
      } else {                                                                           \
        DebugAssertAtSite(ZorvaneListedSite, AssertionArgument(Argument));               \
      }                                                                                  \
    } else {                                                                             \
      NamedReport(__FILE_NAME__, __LINE__, Argument);                                    \
    }                                                                                    \
  } while (false)

#define ZORVANE_ASSERT_TEXT(Condition, Description)                                      \
  do {                                                                                   \
    if (DebugAssertEnabled() && !(Condition)) {                                          \
      ZORVANE_ASSERT_REPORT(DebugAssert, AssertionKind::Text, Description, Description); \
    }                                                                                    \
  } while (false)

#define ASSERT(Expression) ZORVANE_ASSERT_TEXT(Expression, #Expression)

// Reports the assertion "<PointerName> != ((void *) 0)". The common tail of the text is kept
// once in the image rather than once per assertion.
void DebugAssertNotNull(const CHAR8* FileName, UINTN LineNumber, const CHAR8* PointerName);

#define ZORVANE_ASSERT_NOT_NULL_NAMED(Pointer, Name)                                 \
  do {                                                                               \
    if (DebugAssertEnabled() && (Pointer) == nullptr) {                              \
      ZORVANE_ASSERT_REPORT(DebugAssertNotNull, AssertionKind::NotNull, Name, Name); \
    }                                                                                \
  } while (false)

#define ASSERT_NOT_NULL(Pointer) ZORVANE_ASSERT_NOT_NULL_NAMED(Pointer, #Pointer)

// Format is a literal (or nullptr); the arguments follow it.
#define DEBUG_MESSAGE(Level, Format, ...)                            \
  do {                                                               \
    if (DebugPrintEnabled()) {                                       \
      DebugPrint<Format>(Level __VA_OPT__(, ) __VA_ARGS__);          \
    }                                                                \
  } while (false)

// The assertion a failed status reports.
#define ZORVANE_STATUS_ASSERTION_TEXT "!EFI_ERROR (Status)"

// Reports an error status that must not happen: "ASSERT_EFI_ERROR (Status = <name>)" as a debug
// message, then the assertion "!EFI_ERROR (Status)" at the caller's file and line. One copy out
// of line serves every ASSERT_EFI_ERROR, so each of them costs only a call in the image.
void DebugAssertEfiError(const CHAR8* FileName, UINTN LineNumber, EFI_STATUS Status);

// An error status that must not happen.
#define ASSERT_EFI_ERROR(StatusValue)                                              \
  do {                                                                             \
    if (DebugAssertEnabled()) {                                                    \
      const EFI_STATUS ZorvaneAssertedStatus = (StatusValue);                      \
      if (EFI_ERROR(ZorvaneAssertedStatus)) {                                      \
        ZORVANE_ASSERT_REPORT(DebugAssertEfiError, AssertionKind::Status,         \
                              ZORVANE_STATUS_ASSERTION_TEXT, ZorvaneAssertedStatus); \
      }                                                                            \
    }                                                                              \
  } while (false)

// The same for a status whose failure is only announced as the assertion itself.
#define ASSERT_RETURN_ERROR(StatusValue) \
  ZORVANE_ASSERT_TEXT(!EFI_ERROR(StatusValue), "!(((INTN)(RETURN_STATUS)(Status)) < 0)")
