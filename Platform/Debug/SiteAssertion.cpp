// The report of an assertion whose site is a number (AssertionSite.h): the site is turned back
// into its file name and line, and the report goes the way of the one with a name. The
// not-null and status reports at a site end here too.
#include "Platform/Debug/AssertionSite.h"
#include "Platform/Debug/Debug.h"

const CHAR8* AssertionSiteFileName(UINT32 Site) {
  const CHAR8* Name = ASSERTION_FILE_NAMES;
  for (UINT32 Number = Site >> ASSERTION_SITE_LINE_BITS; Number > 1; --Number) {
    while (*Name++ != '\0') {
    }
  }
  return Name;
}

void DebugAssertAtSite(UINT32 Site, const CHAR8* Description) {
  DebugAssert(AssertionSiteFileName(Site), AssertionSiteLine(Site), Description);
}
