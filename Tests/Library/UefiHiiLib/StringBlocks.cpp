/*
 * Lays out single string blocks byte by byte, puts them behind the header that StringPackage
 * builds, and describes a finished package list as an export result. The blocks are not checked,
 * so a test can also form a package whose blocks are incomplete or lack an END.
 */
#include "Tests/Library/UefiHiiLib/StringBlocks.h"

namespace zorvane::test {
namespace {

void AppendUcs2Text(Bytes& block, std::u16string_view text) {
  for (char16_t c : text) {
    AppendLe16(block, c);
  }
  AppendLe16(block, 0);
}

}  // namespace

Bytes Ucs2Block(std::u16string_view text) {
  Bytes block = {EFI_HII_SIBT_STRING_UCS2};
  AppendUcs2Text(block, text);
  return block;
}

Bytes Ucs2FontBlock(uint8_t font, std::u16string_view text) {
  Bytes block = {EFI_HII_SIBT_STRING_UCS2_FONT, font};
  AppendUcs2Text(block, text);
  return block;
}

Bytes ScsuBlock(std::string_view text) {
  Bytes block;
  block.reserve(1 + text.size() + 1);
  block.push_back(EFI_HII_SIBT_STRING_SCSU);
  block.insert(block.end(), text.begin(), text.end());
  block.push_back(0);
  return block;
}

Bytes Skip1Block(uint8_t count) { return {EFI_HII_SIBT_SKIP1, count}; }

Bytes Skip2Block(uint16_t count) {
  Bytes block = {EFI_HII_SIBT_SKIP2};
  AppendLe16(block, count);
  return block;
}

size_t StringBlocksOffset(std::string_view language) {
  return sizeof(EFI_HII_STRING_PACKAGE_HDR) + language.size() + 1;
}

Bytes StringPackageOfBlocks(std::string_view language, const Bytes& blocks) {
  // StringPackage with no texts ends in the END block alone; keep its header, drop the END.
  Bytes package = StringPackage(language, {});
  package.pop_back();
  package.insert(package.end(), blocks.begin(), blocks.end());
  // The length from StringPackage still counts the dropped END and none of the new blocks: for
  // en-US it is 53 until it is set here. SplitPackages finds the next package by this length.
  reinterpret_cast<EFI_HII_PACKAGE_HEADER*>(package.data())
      ->SetLength(static_cast<uint32_t>(package.size()));
  return package;
}

ExportedPackageList ExportOf(Bytes& list) {
  ExportedPackageList export_list;
  // The result points into the vector's storage, so the list must outlive it and must not be
  // resized meanwhile.
  export_list.Bytes = list.data();
  export_list.Capacity = list.size();
  export_list.Length = PackageListLength(list);
  for (const Bytes& package : SplitPackages(list)) {
    // Byte 3 of a package is its type, and each comparison adds 1 or 0.
    export_list.StringPackages += package[3] == EFI_HII_PACKAGE_STRINGS;
    export_list.FormPackages += package[3] == EFI_HII_PACKAGE_FORMS;
  }
  return export_list;
}

}  // namespace zorvane::test
