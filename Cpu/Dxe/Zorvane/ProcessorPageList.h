// The fast profile's page (PcdPageStringsInOneUpdate): with every line collected before
// registration, the page goes to the HII database finished, in one NewPackageList: the stored
// form with one TEXT statement per line in its section, and each stored string package with
// string 6 set to the total line and one string block per line behind the stored strings. The
// page is the one the string-by-string path leaves, string id for string id: the lines take ids
// 8 upwards in display order, as NewString hands them out, and a line that would take an id
// beyond 0xFFFF or grow a string package beyond its 24-bit length gets prompt 0 and no string,
// as it does when NewString fails.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// The handle of the registered page, or null with nothing registered (memory short, a form
// package that would outgrow its length, the database refusing the list): the caller then
// registers the stored packages and fills the page string by string. The stored packages are
// read from mProcessorPageList, which the caller has unpacked (UnpackProcessorPageList).
[[nodiscard]] EFI_HII_HANDLE RegisterProcessorPageList();
