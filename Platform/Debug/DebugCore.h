// The debug facility's logic under given feature settings. The public functions of Debug.h
// (DebugBuildSettings.cpp) bind the build's PcdDebugFeatureMask and PcdDebugFixedLevel, which
// the compiler folds away; tests run the same logic under others.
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

[[nodiscard]] constexpr bool DebugAssertEnabledWith(const DebugSettings& Settings) {
  return (Settings.FeatureMask & DEBUG_FEATURE_ASSERT_ENABLED) != 0;
}

[[nodiscard]] constexpr bool DebugPrintEnabledWith(const DebugSettings& Settings) {
  return (Settings.FeatureMask & DEBUG_FEATURE_PRINT_ENABLED) != 0;
}

// FileName and Description are strings, or texts that put themselves (DebugFormat.h).
template <typename FileNameText, typename DescriptionText>
inline void DebugAssertWith(const DebugSettings& Settings, FileNameText FileName, UINTN LineNumber,
                            DescriptionText Description) {
  if (!DebugAssertEnabledWith(Settings)) {
    return;
  }
  CHAR8 Text[DEBUG_TEXT_BUFFER_SIZE];
  DebugTextWriter Writer = DebugTextWriterOver(Text, sizeof(Text));
  PutDebugFormat<"ASSERT %a(%d): %a\n">(Writer, FileName, LineNumber, Description);
  SendDebugText(Text, Writer.Length);

  // After a breakpoint a debugger may resume, and the caller then goes on as if the assertion
  // had held.
  if ((Settings.FeatureMask & DEBUG_FEATURE_BREAKPOINT_AFTER_ASSERT) != 0) {
    CpuBreakpoint();
  } else if ((Settings.FeatureMask & DEBUG_FEATURE_DEAD_LOOP_AFTER_ASSERT) != 0) {
    CpuDeadLoop();
  }
}

// Whether messages are considered and Level passes the fixed level and PatchableLevel.
[[nodiscard]] constexpr bool DebugPrintLevelEnabledWith(const DebugSettings& Settings,
                                                        UINT32 PatchableLevel, UINTN Level) {
  return DebugPrintEnabledWith(Settings) && (Level & Settings.FixedLevel) != 0 &&
         (Level & PatchableLevel) != 0;
}
