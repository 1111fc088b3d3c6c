// String blocks written out by hand (UEFI 2.10, section 33.3.6.2), a string package around any
// run of them, and a package list as the export step hands it on, for the tests of the library's
// string package walk and rewrite.
#pragma once

#include <string>
#include <string_view>

#include "Library/UefiHiiLib/HiiPackageListExport.h"
#include "Tests/Library/UefiHiiLib/IfrBytes.h"

namespace zorvane::test {

Bytes Ucs2Block(std::u16string_view text);
Bytes Ucs2FontBlock(uint8_t font, std::u16string_view text);
Bytes ScsuBlock(std::string_view text);
Bytes Skip1Block(uint8_t count);
Bytes Skip2Block(uint16_t count);

// The page's string package header (as StringPackage builds it), then `blocks` as given: the
// caller writes the END block, or leaves it out.
Bytes StringPackageOfBlocks(std::string_view language, const Bytes& blocks);

// The header size StringPackageOfBlocks writes for `language`: where its first block starts.
size_t StringBlocksOffset(std::string_view language);

// `list` as ExportPackageListCopy leaves it: the bytes in place (still the test's), the list's
// length and its form and string package counts.
ExportedPackageList ExportOf(Bytes& list);

}  // namespace zorvane::test
