#include "Cpu/Dxe/Zorvane/ProcessorPage.h"

EFI_STATUS PublishProcessorPage(EFI_HII_HANDLE* HiiHandleCell) {
  (void)HiiHandleCell;
  // PAGE POPULATION GOES HERE: the total line into string 6, then for every processor its eight
  // lines in display order as new strings with TEXT statements, and one form section update.
  // Until then the page shows only its stored content.
  return EFI_SUCCESS;
}
