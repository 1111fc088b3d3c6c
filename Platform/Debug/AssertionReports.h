// What the reports of assertions share, whatever debug facility the unit is linked with: the
// announcement of a failed status, and the file name and description of a site given as its
// number (AssertionSite.h), put straight from the reports' packed texts (ReportTexts.h).
#pragma once

#include "Platform/Debug/DebugFormat.h"

// The debug message "\nASSERT_EFI_ERROR (Status = <name>)\n" that comes before a status
// assertion's report.
void AnnounceFailedStatus(EFI_STATUS Status);

// The file name of Site, for "%a".
struct AssertionSiteFileName {
  UINT32 Site;

  void Put(DebugTextWriter& Writer) const;
};

// The description of Site: its listed text, or the text at Argument where it has none; the
// pointer's name with " != ((void *) 0)" for a not-null assertion; "!EFI_ERROR (Status)" for a
// status assertion.
struct AssertionSiteDescription {
  UINT32 Site;
  UINTN Argument;

  void Put(DebugTextWriter& Writer) const;
};
