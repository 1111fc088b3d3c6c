// Builders of HII test data: string blocks, string and form packages, package lists.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Uefi/HiiPackages.h"

namespace zorvane::sim::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// Writes each unit low byte first, then a two-byte NUL: u"a" becomes 61 00 00 00. A block built
// from n units therefore takes 1 + 2 * (n + 1) bytes, 11 for "CPU0".
inline void AppendUcs2(Bytes& out, std::u16string_view text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

inline Bytes Ucs2Block(std::u16string_view text) {
  Bytes out{EFI_HII_SIBT_STRING_UCS2};
  AppendUcs2(out, text);
  return out;
}

inline Bytes EndBlock() { return {EFI_HII_SIBT_END}; }

// Call this after the last byte is appended, because the length is taken from the current size. A
// package of 157 bytes gets 9D 00 00. The type in byte 3 is left alone, and a size above 24 bits
// would lose its upper part.
inline void SetLength24(Bytes& package) {
  const auto length = static_cast<uint32_t>(package.size());
  package[0] = static_cast<uint8_t>(length);
  package[1] = static_cast<uint8_t>(length >> 8);
  package[2] = static_cast<uint8_t>(length >> 16);
}

// A string package for `language` whose string blocks are `blocks` as given (END included by
// the caller). HdrSize = StringInfoOffset = header + tag + NUL; LanguageName as given.
inline Bytes StringPackageBytes(const std::string& language, const Bytes& blocks,
                                uint16_t language_name = 0) {
  // For "de-DE" this is 46 + 5 + 1 = 52.
  const auto header_size = static_cast<uint32_t>(sizeof(EFI_HII_STRING_PACKAGE_HDR) +
                                                 language.size() + 1);
  // Zero filling also covers the header fields that are not set below.
  Bytes out(sizeof(EFI_HII_STRING_PACKAGE_HDR), 0);
  out.reserve(header_size + blocks.size());
  out[offsetof(EFI_HII_PACKAGE_HEADER, Type)] = EFI_HII_PACKAGE_STRINGS;
  std::memcpy(out.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize), &header_size, 4);
  // Both fields hold the same value because the string blocks start directly behind the tag's NUL.
  std::memcpy(out.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset), &header_size,
              4);
  std::memcpy(out.data() + offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName), &language_name,
              2);
  out.insert(out.end(), language.begin(), language.end());
  out.push_back(0);
  out.insert(out.end(), blocks.begin(), blocks.end());
  SetLength24(out);
  return out;
}

// The bytes of `ifr` are taken as they are, without a check; two of them give a package of 6
// bytes.
inline Bytes FormPackageBytes(const Bytes& ifr) {
  Bytes out{0, 0, 0, EFI_HII_PACKAGE_FORMS};
  out.insert(out.end(), ifr.begin(), ifr.end());
  SetLength24(out);
  return out;
}

inline Bytes EndPackage() { return {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END}; }

// A package list: header with `guid` and the computed length, the packages, the end package.
inline Bytes PackageListBytes(const EFI_GUID& guid, std::initializer_list<Bytes> packages) {
  Bytes out(sizeof(EFI_HII_PACKAGE_LIST_HEADER), 0);
  std::memcpy(out.data(), &guid, sizeof guid);
  for (const Bytes& package : packages) {
    out.insert(out.end(), package.begin(), package.end());
  }
  const Bytes end = EndPackage();
  out.insert(out.end(), end.begin(), end.end());
  // Taken once the end package is in place, since the length covers it: a list without other
  // packages has 20 + 4 = 24 bytes.
  const auto length = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &length, 4);
  return out;
}

// Only a view of the bytes, so the vector must outlive the use of the pointer. A temporary is good
// until the end of the full expression that contains the call.
inline const EFI_HII_PACKAGE_LIST_HEADER* AsList(const Bytes& bytes) {
  return reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(bytes.data());
}

// Differs from the page's GUID, so a list under it can be registered next to the page.
inline constexpr EFI_GUID kOtherListGuid = {
    0x5A1E0C3B, 0x7D21, 0x4C8E, {0x9F, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

}  // namespace zorvane::sim::test
