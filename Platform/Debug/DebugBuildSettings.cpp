// The debug facility with the build's settings: PcdDebugFeatureMask and PcdDebugFixedLevel, which
// the compiler folds away, and the writable PcdDebugPatchableLevel. It is a unit of its own
// (zorvane_debug_build_settings), so that a test links either this binding or a recorder of its
// own for the functions Platform/Debug/Debug.h declares, never both.
#include "Platform/Debug/Debug.h"

#include "Platform/BuildSettings.h"
#include "Platform/Debug/DebugCore.h"
#include "Platform/LinkTimeInlining.h"

namespace {
constexpr DebugSettings BuildDebugSettings = {PcdDebugFeatureMask, PcdDebugFixedLevel};
}  // namespace

// C linkage and default visibility come with the declaration in Platform/Debug/Debug.h.
volatile UINT32 PcdDebugPatchableLevel = PcdDebugPatchableLevelInitial;

bool DebugAssertEnabled() { return DebugAssertEnabledWith(BuildDebugSettings); }

bool DebugPrintEnabled() { return DebugPrintEnabledWith(BuildDebugSettings); }

void DebugAssert(const CHAR8* FileName, UINTN LineNumber, const CHAR8* Description) {
  DebugAssertWith(BuildDebugSettings, FileName, LineNumber, Description);
}

namespace {

// One copy of the level tests, the formatting and the sending for every message of the image.
[[gnu::noinline]] void SendDebugMessage(UINTN Level, const CHAR8* Format,
                                        const DebugArgument* Arguments, UINTN ArgumentCount) {
  DebugSendMessageWith(BuildDebugSettings, PcdDebugPatchableLevel, Level, Format, Arguments,
                       ArgumentCount);
}

}  // namespace

// Inlined into every message (DebugPrint is too), where the format is a literal: the test for a
// null format then folds away, and only the call to the shared copy is left.
ZORVANE_INLINED_AT_LINK void DebugPrintArguments(UINTN Level, const CHAR8* Format,
                                                 const DebugArgument* Arguments,
                                                 UINTN ArgumentCount) {
  if (DebugFormatGiven(BuildDebugSettings, Format)) {
    SendDebugMessage(Level, Format, Arguments, ArgumentCount);
  }
}
