// The debug facility with the build's settings: PcdDebugFeatureMask and PcdDebugFixedLevel, which
// the compiler folds away, and the writable PcdDebugPatchableLevel. It is a unit of its own
// (zorvane_debug_build_settings), so that a test links either this binding or a recorder of its
// own for the functions Platform/Debug/Debug.h declares, never both.
#include "Platform/Debug/Debug.h"

#include "Platform/BuildSettings.h"
#include "Platform/Debug/AssertionReports.h"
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

// The same report as by name, its file name and description put straight from the packed texts.
void DebugAssertAtSite(UINT32 Site, UINTN Argument) {
  if (AssertionSiteIs(Site, AssertionKind::Status)) {
    AnnounceFailedStatus(Argument);
  }
  DebugAssertWith(BuildDebugSettings, AssertionSiteFileName{Site}, AssertionSiteLine(Site),
                  AssertionSiteDescription{Site, Argument});
}

// Inlined into every message, where only the test of the writable level is left.
ZORVANE_INLINED_AT_LINK bool DebugPrintLevelEnabled(UINTN Level) {
  return DebugPrintLevelEnabledWith(BuildDebugSettings, PcdDebugPatchableLevel, Level);
}

void DebugPrintText(const CHAR8* Text, UINTN Length) { SendDebugText(Text, Length); }
