#include "Cpu/Dxe/Zorvane/ProcessorPage.h"

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Cpu/Dxe/Zorvane/ProcessorPageSection.h"
#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiString.h"
#include "Platform/Debug/Debug.h"
#include "Platform/LinkTimeInlining.h"

namespace {

// One line of a processor block: a new string in every language of the page, shown by a TEXT
// statement. A string that could not be made leaves the statement with prompt 0.
void AddProcessorLine(const CHAR16* Line, OpCodeHandle StartOpCodeHandle,
                      EFI_HII_HANDLE HiiHandle) {
  const EFI_STRING_ID Prompt = SetPageString(HiiHandle, 0, Line, nullptr);
  AppendTextOpCode(StartOpCodeHandle, Prompt, STRING_ID_EMPTY, STRING_ID_EMPTY);
}

// Inlined at both calls, where the handle's test joins the one that chose the path.
ZORVANE_INLINED_AT_LINK void ReleaseOpCodeBuffer(OpCodeHandle Handle) {
  if (Handle != nullptr) {
    FreeOpCodeBuffer(Handle);
  }
}

}  // namespace

EFI_STATUS PublishProcessorPage(EFI_HII_HANDLE* HiiHandleCell) {
  // Read once, before the report: nothing below changes the cell, and the one value tested here
  // is then known to hold a handle wherever the library tests it again.
  const EFI_HII_HANDLE HiiHandle = *HiiHandleCell;
  // Registration failed: there is no package list to put lines into. It is reported once; going
  // on would report an assertion (and take a breakpoint) for every string of every processor.
  ZORVANE_ASSERT_TEXT(HiiHandle != nullptr, "page not registered");
  if (HiiHandle == nullptr) {
    return EFI_SUCCESS;
  }

  OpCodeHandle StartOpCodeHandle = NewOpCodeBuffer();
  ASSERT_NOT_NULL(StartOpCodeHandle);
  OpCodeHandle EndOpCodeHandle = NewOpCodeBuffer();
  ASSERT_NOT_NULL(EndOpCodeHandle);
  // Without both buffers there is no section to build: release the one that exists and stop.
  if (StartOpCodeHandle == nullptr || EndOpCodeHandle == nullptr) {
    ReleaseOpCodeBuffer(StartOpCodeHandle);
    ReleaseOpCodeBuffer(EndOpCodeHandle);
    return EFI_SUCCESS;
  }

  AppendLabel(StartOpCodeHandle, LABEL_PROCESSOR_START);
  AppendLabel(EndOpCodeHandle, LABEL_PROCESSOR_END);

  // The collection pass publishes the page only once the total line and every table are
  // allocated, so no text handed on below is null.
  const CHAR16* TotalLine = mTotalCpuString;
  if (TotalLine == nullptr) {
    __builtin_unreachable();
  }
  SetPageString(HiiHandle, STRING_ID_TOTAL_LINE, TotalLine, nullptr);

  for (UINTN ProcessorNumber = 0; ProcessorNumber < mNumberofCpus; ++ProcessorNumber) {
    for (const CpuStringTableIndex Table : PROCESSOR_BLOCK_DISPLAY_ORDER) {
      CHAR16* Rows = mCpuStringTables[Table];
      if (Rows == nullptr) {
        __builtin_unreachable();
      }
      AddProcessorLine(CpuStringRow(Rows, ProcessorNumber), StartOpCodeHandle, HiiHandle);
    }
  }

  // One export and one update of the package list for the whole page. A failure leaves the page
  // with its stored content; there is nothing better to do about it here. Both handles begin
  // with the label appended to them first, so the update need not test them for their anchors.
  UpdateAnchoredFormSection(HiiHandle, &ProcessorFormSetGuid, PROCESSOR_FORM_ID,
                            StartOpCodeHandle, EndOpCodeHandle);

  FreeOpCodeBuffer(StartOpCodeHandle);
  FreeOpCodeBuffer(EndOpCodeHandle);
  return EFI_SUCCESS;
}
