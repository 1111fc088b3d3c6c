// The debug facility with the build's settings.
#include "Platform/Debug.h"

#include "Platform/BuildSettings.h"
#include "Platform/DebugCore.h"

namespace {
constexpr DebugSettings BuildDebugSettings = {PcdDebugFeatureMask, PcdDebugFixedLevel};
}  // namespace

// C linkage and default visibility come with the declaration in Platform/Debug.h.
volatile UINT32 PcdDebugPatchableLevel = PcdDebugPatchableLevelInitial;

bool DebugAssertEnabled() { return DebugAssertEnabledWith(BuildDebugSettings); }

bool DebugPrintEnabled() { return DebugPrintEnabledWith(BuildDebugSettings); }

void DebugAssert(const CHAR8* FileName, UINTN LineNumber, const CHAR8* Description) {
  DebugAssertWith(BuildDebugSettings, FileName, LineNumber, Description);
}

void DebugPrintArguments(UINTN Level, const CHAR8* Format, const DebugArgument* Arguments,
                         UINTN ArgumentCount) {
  DebugPrintWith(BuildDebugSettings, PcdDebugPatchableLevel, Level, Format, Arguments,
                 ArgumentCount);
}
