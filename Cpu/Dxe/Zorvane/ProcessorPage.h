// Page population: turns the collected lines into the dynamic section of the processor page.
#pragma once

#include "Platform/Uefi/UefiStatus.h"

// Sets the page's total line and adds one string and one TEXT statement per line of every
// processor, between LABEL_PROCESSOR_START and LABEL_PROCESSOR_END of form PROCESSOR_FORM_ID.
// HiiHandleCell holds the handle of the registered package list (possibly none). The total line
// and every table must be allocated (the collection pass calls it only then). Always returns
// EFI_SUCCESS; the caller frees the tables as soon as it returns.
EFI_STATUS PublishProcessorPage(EFI_HII_HANDLE* HiiHandleCell);
