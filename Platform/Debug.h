// The debug facility: debug messages, assertions and status assertions. Its only output is the
// serial debug port (Library/DebugPort). What it does is governed by the build settings
// PcdDebugFeatureMask, PcdDebugFixedLevel and the writable PcdDebugPatchableLevel.
//
// Assertion texts are part of the system's observable output, so the macros below produce them
// exactly: ASSERT(x) reports #x, ASSERT_NOT_NULL(p) reports "p != ((void *) 0)".
#pragma once

#include "Platform/Uefi/UefiStatus.h"

constexpr UINTN DEBUG_INFO = 0x00000040;
constexpr UINTN DEBUG_ERROR = 0x80000000;

// Formats into a 256-byte buffer ("%a" ASCII string, "%d" decimal, "%r" status name) and sends
// the text when Level passes both level settings. A null Format is reported as an assertion.
void DebugPrint(UINTN Level, const CHAR8* Format, ...);

// Sends "ASSERT <file>(<line>): <description>\n", then breaks or loops as the feature mask says.
void DebugAssert(const CHAR8* FileName, UINTN LineNumber, const CHAR8* Description);

[[nodiscard]] bool DebugAssertEnabled();
[[nodiscard]] bool DebugPrintEnabled();

#define ZORVANE_ASSERT_TEXT(Condition, Text)                  \
  do {                                                        \
    if (DebugAssertEnabled() && !(Condition)) {               \
      DebugAssert(__FILE_NAME__, __LINE__, Text);             \
    }                                                         \
  } while (false)

#define ASSERT(Expression) ZORVANE_ASSERT_TEXT(Expression, #Expression)

#define ASSERT_NOT_NULL(Pointer) \
  ZORVANE_ASSERT_TEXT((Pointer) != nullptr, #Pointer " != ((void *) 0)")

#define DEBUG_MESSAGE(Level, ...)      \
  do {                                 \
    if (DebugPrintEnabled()) {         \
      DebugPrint(Level, __VA_ARGS__);  \
    }                                  \
  } while (false)

// An error status that must not happen.
#define ASSERT_EFI_ERROR(StatusValue)                                                  \
  do {                                                                                 \
    if (DebugAssertEnabled()) {                                                        \
      const EFI_STATUS ZorvaneAssertedStatus = (StatusValue);                          \
      if (EFI_ERROR(ZorvaneAssertedStatus)) {                                          \
        DEBUG_MESSAGE(DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n",               \
                      ZorvaneAssertedStatus);                                          \
        DebugAssert(__FILE_NAME__, __LINE__, "!EFI_ERROR (Status)");                   \
      }                                                                                \
    }                                                                                  \
  } while (false)

// The same for a status whose failure is only announced as the assertion itself.
#define ASSERT_RETURN_ERROR(StatusValue)                                 \
  ZORVANE_ASSERT_TEXT(!EFI_ERROR(StatusValue), "!(((INTN)(RETURN_STATUS)(Status)) < 0)")
