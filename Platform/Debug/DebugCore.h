// The debug facility's logic under given feature settings. The public DebugPrintArguments and
// DebugAssert (DebugBuildSettings.cpp) bind the build's PcdDebugFeatureMask and
// PcdDebugFixedLevel, which the compiler folds away; tests run the same logic under others.
#pragma once

#include "Platform/Debug/Debug.h"
#include "Platform/Debug/DebugFormat.h"
#include "Platform/Debug/DebugSend.h"
#include "Platform/ImageData.h"
#include "Platform/Processor.h"

struct DebugSettings {
  UINT8 FeatureMask;
  UINT32 FixedLevel;
};

// PcdDebugFeatureMask bits; bits 2 and 3 are not consulted.
constexpr UINT8 DEBUG_FEATURE_ASSERT_ENABLED = 0x01;
constexpr UINT8 DEBUG_FEATURE_PRINT_ENABLED = 0x02;
constexpr UINT8 DEBUG_FEATURE_BREAKPOINT_AFTER_ASSERT = 0x10;
constexpr UINT8 DEBUG_FEATURE_DEAD_LOOP_AFTER_ASSERT = 0x20;

// Every message and assertion report is formatted into a buffer of this size, NUL included.
constexpr UINTN DEBUG_TEXT_BUFFER_SIZE = 256;

[[nodiscard]] constexpr bool DebugAssertEnabledWith(const DebugSettings& Settings) {
  return (Settings.FeatureMask & DEBUG_FEATURE_ASSERT_ENABLED) != 0;
}

[[nodiscard]] constexpr bool DebugPrintEnabledWith(const DebugSettings& Settings) {
  return (Settings.FeatureMask & DEBUG_FEATURE_PRINT_ENABLED) != 0;
}

// One copy of the formatting into the text buffer and the sending, for messages and assertion
// reports alike.
[[gnu::noinline]] inline void SendFormattedDebugText(const CHAR8* Format,
                                                     const DebugArgument* Arguments,
                                                     UINTN ArgumentCount) {
  CHAR8 Text[DEBUG_TEXT_BUFFER_SIZE];
  const UINTN Length = FormatDebugText(Text, sizeof(Text), Format, Arguments, ArgumentCount);
  SendDebugText(Text, Length);
}

// At its natural alignment, not the 16 bytes the compiler gives a literal of this length.
ZORVANE_NATURALLY_ALIGNED inline constexpr CHAR8 ASSERTION_REPORT_FORMAT[] = "ASSERT %a(%d): %a\n";

inline void DebugAssertWith(const DebugSettings& Settings, const CHAR8* FileName, UINTN LineNumber,
                            const CHAR8* Description) {
  if (!DebugAssertEnabledWith(Settings)) {
    return;
  }
  const DebugArgument Arguments[] = {FileName, LineNumber, Description};
  SendFormattedDebugText(ASSERTION_REPORT_FORMAT, Arguments,
                         sizeof(Arguments) / sizeof(Arguments[0]));

  // After a breakpoint a debugger may resume, and the caller then goes on as if the assertion
  // had held.
  if ((Settings.FeatureMask & DEBUG_FEATURE_BREAKPOINT_AFTER_ASSERT) != 0) {
    CpuBreakpoint();
  } else if ((Settings.FeatureMask & DEBUG_FEATURE_DEAD_LOOP_AFTER_ASSERT) != 0) {
    CpuDeadLoop();
  }
}

// A null Format is reported as an assertion, and the message is dropped.
[[nodiscard]] inline bool DebugFormatGiven(const DebugSettings& Settings, const CHAR8* Format) {
  if (Format == nullptr) {
    DebugAssertWith(Settings, __FILE_NAME__, __LINE__, "Format != ((void *) 0)");
    return false;
  }
  return true;
}

// The level tests, the formatting and the sending of a message with a format.
inline void DebugSendMessageWith(const DebugSettings& Settings, UINT32 PatchableLevel, UINTN Level,
                                 const CHAR8* Format, const DebugArgument* Arguments,
                                 UINTN ArgumentCount) {
  if (!DebugPrintEnabledWith(Settings) || (Level & Settings.FixedLevel) == 0 ||
      (Level & PatchableLevel) == 0) {
    return;
  }
  SendFormattedDebugText(Format, Arguments, ArgumentCount);
}

inline void DebugPrintWith(const DebugSettings& Settings, UINT32 PatchableLevel, UINTN Level,
                           const CHAR8* Format, const DebugArgument* Arguments,
                           UINTN ArgumentCount) {
  if (DebugFormatGiven(Settings, Format)) {
    DebugSendMessageWith(Settings, PatchableLevel, Level, Format, Arguments, ArgumentCount);
  }
}
