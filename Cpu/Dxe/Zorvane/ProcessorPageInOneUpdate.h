// Page population in one package list update (PcdPageStringsInOneUpdate): the same page as
// PublishProcessorPage builds string by string, made in a copy of the exported package list and
// handed back to the HII database once, so its cost does not grow with the strings already there.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

enum class OneUpdateOutcome {
  // The rebuilt list went to UpdatePackageList; the page is whatever the database made of it (its
  // stored content when the update was refused).
  HandedToDatabase,
  // Nothing was handed over and the database is unchanged (no export, a malformed export, a stored
  // string 6 that is not a plain string block, memory short): build the page string by string
  // instead.
  NothingChanged,
};

// Sets string 6 to the total line and gives every line of every processor a new string, with the id
// the database would assign (one above the highest id of the list's string packages, counting up;
// the same id and text in every string package), and places one TEXT statement per line between
// LABEL_PROCESSOR_START and LABEL_PROCESSOR_END of form PROCESSOR_FORM_ID. Once the ids run out, or
// a string package would outgrow its 24-bit length, the remaining lines get prompt 0 and no string,
// as they do when NewString fails on the string-by-string path.
[[nodiscard]] OneUpdateOutcome PublishProcessorPageInOneUpdate(EFI_HII_HANDLE HiiHandle);
