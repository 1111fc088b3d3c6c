// The reports of the three kinds of assertion: a text, a pointer that must not be null, a status
// that must not be an error. They stand on DebugPrint and DebugAssert alone, so they report through
// whatever debug facility the unit is linked with. A site given as its number (AssertionSite.h)
// is turned back into its file name, line and text here, and reports like the one with a name.
#include "Platform/Debug/AssertionSite.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Debug/DebugFormat.h"
#include "Platform/Debug/ReportTexts.h"
#include "Platform/ImageData.h"

namespace {

// Kept as arrays at their natural alignment: as literals the compiler would align each of them
// to 16 bytes.
ZORVANE_NATURALLY_ALIGNED constexpr CHAR8 STATUS_ASSERTION_TEXT[] = "!EFI_ERROR (Status)";
ZORVANE_NATURALLY_ALIGNED constexpr CHAR8 STATUS_MESSAGE_FORMAT[] =
    "\nASSERT_EFI_ERROR (Status = %r)\n";
ZORVANE_NATURALLY_ALIGNED constexpr CHAR8 NOT_NULL_FORMAT[] = "%a != ((void *) 0)";

// The longest pointer name in the driver is far shorter; a longer one is cut, as the report's
// own 256-byte buffer would cut it.
constexpr UINTN DESCRIPTION_BUFFER_SIZE = 128;

// One copy of every report. Text is the assertion's text, the pointer's name of a not-null
// assertion; a status assertion reports its own text and announces Status first.
void ReportAssertion(const CHAR8* FileName, UINTN LineNumber, AssertionKind Kind, const CHAR8* Text,
                     EFI_STATUS Status) {
  CHAR8 Description[DESCRIPTION_BUFFER_SIZE];
  if (Kind == AssertionKind::Status) {
    DEBUG_MESSAGE(DEBUG_ERROR, STATUS_MESSAGE_FORMAT, Status);
    Text = STATUS_ASSERTION_TEXT;
  } else if (Kind == AssertionKind::NotNull) {
    const DebugArgument Name(Text);
    (void)FormatDebugText(Description, sizeof(Description), NOT_NULL_FORMAT, &Name, 1);
    Text = Description;
  }
  DebugAssert(FileName, LineNumber, Text);
}

}  // namespace

void DebugAssertNotNull(const CHAR8* FileName, UINTN LineNumber, const CHAR8* PointerName) {
  ReportAssertion(FileName, LineNumber, AssertionKind::NotNull, PointerName, EFI_SUCCESS);
}

void DebugAssertEfiError(const CHAR8* FileName, UINTN LineNumber, EFI_STATUS Status) {
  ReportAssertion(FileName, LineNumber, AssertionKind::Status, nullptr, Status);
}

void DebugAssertAtSite(UINT32 Site, UINTN Argument) {
  CHAR8 FileName[REPORT_FILE_NAME_BUFFER_SIZE];
  CHAR8 ListedText[REPORT_ASSERTION_TEXT_BUFFER_SIZE];
  const UINT32 TextNumber = AssertionSiteTextNumber(Site);
  const CHAR8* Text = reinterpret_cast<const CHAR8*>(Argument);
  if (TextNumber != 0) {
    Text = ReportTextInto(ListedText, sizeof(ListedText),
                          REPORT_TEXT_FIRST_ASSERTION + TextNumber - 1);
  }
  ReportAssertion(ReportTextInto(FileName, sizeof(FileName),
                                 REPORT_TEXT_FIRST_FILE + AssertionSiteFileNumber(Site) - 1),
                  AssertionSiteLine(Site), AssertionSiteKind(Site), Text, Argument);
}

void DebugAssertAtListedSite(UINT32 Site) { DebugAssertAtSite(Site, 0); }
