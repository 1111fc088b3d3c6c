/*
 * Turns the bytes of a package list into an editable object and back. Parse settles the list
 * length first, then walks the packages header by header, and gives up on the first fault with a
 * message and no partial result. The end package is checked but not stored, so the export writes
 * it anew. String queries go through the packages in list order and pass over raw ones. Sizing and
 * export both rest on HiiPackage::Bytes(), so a buffer for ExportTo must be sized by
 * ExportedSize() with no change to the list in between.
 */
#include "Simulator/Hii/HiiPackageList.h"

#include <cstring>
#include <set>

#include "Simulator/Hii/LanguageTag.h"
#include "Simulator/Hii/HexText.h"
#include "Simulator/Hii/LittleEndian.h"

namespace zorvane::sim {
namespace {

constexpr uint32_t kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr uint32_t kPackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);
// The first three bytes are the package length, 4, in little-endian order; the fourth is the type.
constexpr uint8_t kEndPackage[kPackageHeaderSize] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};

// The list header's PackageLength, once it is shown to cover at least the header and at most the
// bytes given.
std::optional<uint32_t> ReadListLength(std::span<const uint8_t> list, std::string* error) {
  // This must come before the read of PackageLength, which lies behind the 16-byte GUID and would
  // otherwise be read past the span.
  if (list.size() < kListHeaderSize) {
    *error = "package list: " + std::to_string(list.size()) + " bytes hold no list header";
    return std::nullopt;
  }
  const uint32_t length = ReadLe32(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER,
                                                          PackageLength));
  if (length < kListHeaderSize) {
    *error = "package list: PackageLength " + std::to_string(length) +
             " is shorter than the list header";
    return std::nullopt;
  }
  // Only a length beyond the span is refused. A span longer than PackageLength is accepted, and
  // the parser then stops at PackageLength, not at the span's end.
  if (length > list.size()) {
    *error = "package list: PackageLength " + std::to_string(length) + " exceeds the " +
             std::to_string(list.size()) + " bytes given";
    return std::nullopt;
  }
  return length;
}

struct PackageHeader {
  uint32_t length;
  uint8_t type;
  std::string where;  // "package of type 0x2 at list offset 0x18", for messages
};

// The header of the package at `offset`, once the package is shown to lie inside the list's
// `length` bytes. The list must end with its end package, so reaching `length` is a fault too.
std::optional<PackageHeader> ReadPackageHeader(std::span<const uint8_t> list, uint32_t offset,
                                               uint32_t length, std::string* error) {
  // Tested before the header size so that a list which simply stops after a whole package gets
  // this message rather than one about 0 bytes left.
  if (offset == length) {
    *error = "package list: no end package";
    return std::nullopt;
  }
  // The subtraction cannot wrap: the walk starts at 20, which ReadListLength has shown to be
  // within `length`, and each accepted package ends at or before `length`.
  if (length - offset < kPackageHeaderSize) {
    *error = "package list: " + std::to_string(length - offset) +
             " bytes at list offset " + Hex(offset) + " hold no package header";
    return std::nullopt;
  }
  PackageHeader header{ReadLe24(list.data() + offset),
                       list[offset + offsetof(EFI_HII_PACKAGE_HEADER, Type)], ""};
  header.where = "package of type " + Hex(header.type) + " at list offset " + Hex(offset);
  // The length counts the header itself. A value of 0 would keep Parse at the same offset for
  // good, and 1 to 3 would make the next header overlap this one.
  if (header.length < kPackageHeaderSize) {
    *error = "package list: " + header.where + " has length " + std::to_string(header.length);
    return std::nullopt;
  }
  // Compared with the bytes that remain instead of adding to `offset`, so the sum cannot overflow.
  if (header.length > length - offset) {
    *error = "package list: " + header.where + " (" + std::to_string(header.length) +
             " bytes) runs past the list end";
    return std::nullopt;
  }
  return header;
}

// The end package is a bare header, and the list's last bytes.
bool EndsTheList(uint32_t package_length, uint32_t offset_after, uint32_t length,
                 std::string* error) {
  if (package_length != kPackageHeaderSize) {
    *error = "package list: end package of " + std::to_string(package_length) + " bytes";
    return false;
  }
  // `offset_after` is at most `length` here, because ReadPackageHeader has already bounded the
  // package, so the count in the message does not wrap.
  if (offset_after != length) {
    *error = "package list: " + std::to_string(length - offset_after) +
             " bytes after the end package";
    return false;
  }
  return true;
}

// String packages are held parsed, so that strings can be read and set; every other kind as
// its bytes.
std::optional<HiiPackage> ReadPackage(const PackageHeader& header,
                                      std::span<const uint8_t> package, std::string* error) {
  // A raw package is copied into its own vector, so it does not depend on the caller's buffer
  // after Parse. Its inner structure is not checked.
  if (header.type != EFI_HII_PACKAGE_STRINGS) {
    return HiiPackage{header.type, RawPackage{{package.begin(), package.end()}}};
  }
  std::string reason;
  std::optional<StringPackage> strings = StringPackage::Parse(package, &reason);
  if (!strings) {
    *error = "package list: " + header.where + ": " + reason;
    return std::nullopt;
  }
  return HiiPackage{header.type, std::move(*strings)};
}

}  // namespace

// For a raw package the span views the stored vector, so it must not outlive the package or a
// change to its bytes.
std::span<const uint8_t> HiiPackage::Bytes() const {
  if (const auto* strings = std::get_if<StringPackage>(&content)) {
    return strings->Encoded();
  }
  return std::get<RawPackage>(content).bytes;
}

std::optional<HiiPackageList> HiiPackageList::Parse(std::span<const uint8_t> list,
                                                    std::string* error) {
  const std::optional<uint32_t> length = ReadListLength(list, error);
  if (!length) {
    return std::nullopt;
  }
  HiiPackageList result;
  // The GUID is the first field of the list header, and ReadListLength has shown that the header
  // is there.
  std::memcpy(&result.guid_, list.data(), sizeof(EFI_GUID));
  // Starts at 24, the list header plus the implied end package. It is 64 bits wide so that the sum
  // can pass UINT32_MAX and be caught.
  uint64_t exported_size = kListHeaderSize + kPackageHeaderSize;
  // The loop ends only by a return. Each pass moves at least 4 bytes on, so it terminates. A
  // 24-byte list with just an end package gives offset 20, then 24, which equals the length, and
  // yields a list without packages.
  for (uint32_t offset = kListHeaderSize;;) {
    const std::optional<PackageHeader> header = ReadPackageHeader(list, offset, *length, error);
    if (!header) {
      return std::nullopt;
    }
    const std::span<const uint8_t> package = list.subspan(offset, header->length);
    // Advanced before the type is tested, because EndsTheList needs the offset behind the package.
    offset += header->length;
    if (header->type == EFI_HII_PACKAGE_END) {
      if (!EndsTheList(header->length, offset, *length, error)) {
        return std::nullopt;
      }
      return result;
    }
    std::optional<HiiPackage> parsed = ReadPackage(*header, package, error);
    if (!parsed) {
      return std::nullopt;
    }
    result.packages_.push_back(std::move(*parsed));
    // String packages may decode larger than they are stored; the export's 32-bit
    // PackageLength must still hold the whole list.
    exported_size += result.packages_.back().Bytes().size();
    if (exported_size > UINT32_MAX) {
      *error = "package list: the packages decode to more than the 4 GiB (32-bit) list length "
               "can hold";
      return std::nullopt;
    }
  }
}

// The types are gathered before anything is removed or added, so several packages of one type in
// `update` all survive. With types 2, 4, 4 held and a single 4 in the update, the result is 2, 4,
// the last one new. An update without packages changes nothing.
void HiiPackageList::ReplacePackagesFrom(HiiPackageList&& update) {
  std::set<uint8_t> replaced_types;
  for (const HiiPackage& package : update.packages_) {
    replaced_types.insert(package.type);
  }
  std::erase_if(packages_, [&](const HiiPackage& package) {
    return replaced_types.contains(package.type);
  });
  for (HiiPackage& package : update.packages_) {
    packages_.push_back(std::move(package));
  }
}

bool HiiPackageList::HasStringPackage() const {
  for (const HiiPackage& package : packages_) {
    if (std::holds_alternative<StringPackage>(package.content)) {
      return true;
    }
  }
  return false;
}

// If two string packages carry the same tag, the later one is not reachable here. The pointer
// refers into packages_, so ReplacePackagesFrom may invalidate it.
StringPackage* HiiPackageList::FindLanguage(std::string_view language) {
  for (HiiPackage& package : packages_) {
    auto* strings = std::get_if<StringPackage>(&package.content);
    if (strings != nullptr && LanguageTagsEqual(strings->Language(), language)) {
      return strings;
    }
  }
  return nullptr;
}

// Casting const away is sound because the other overload only searches, and its result becomes
// const again on return.
const StringPackage* HiiPackageList::FindLanguage(std::string_view language) const {
  return const_cast<HiiPackageList*>(this)->FindLanguage(language);
}

// Taken over all languages, since they share one id space; 0 means there is no string package or
// none covers an id.
uint32_t HiiPackageList::HighestStringId() const {
  uint32_t highest = 0;
  for (const HiiPackage& package : packages_) {
    if (const auto* strings = std::get_if<StringPackage>(&package.content)) {
      highest = std::max(highest, strings->HighestId());
    }
  }
  return highest;
}

bool HiiPackageList::AnyLanguageHas(EFI_STRING_ID id) const {
  for (const HiiPackage& package : packages_) {
    const auto* strings = std::get_if<StringPackage>(&package.content);
    if (strings != nullptr && strings->Find(id) != nullptr) {
      return true;
    }
  }
  return false;
}

void HiiPackageList::ReserveStringId(uint32_t id) {
  for (HiiPackage& package : packages_) {
    if (auto* strings = std::get_if<StringPackage>(&package.content)) {
      strings->Reserve(id);
    }
  }
}

std::vector<std::string> HiiPackageList::Languages() const {
  std::vector<std::string> tags;
  for (const HiiPackage& package : packages_) {
    if (const auto* strings = std::get_if<StringPackage>(&package.content)) {
      tags.push_back(strings->Language());
    }
  }
  return tags;
}

std::string HiiPackageList::LanguageList() const {
  std::string list;
  for (const std::string& tag : Languages()) {
    if (!list.empty()) {
      list.push_back(';');
    }
    list += tag;
  }
  return list;
}

size_t HiiPackageList::ExportedSize() const {
  size_t size = kListHeaderSize + kPackageHeaderSize;
  for (const HiiPackage& package : packages_) {
    size += package.Bytes().size();
  }
  return size;
}

// `out` must have room for ExportedSize() bytes; nothing here checks it. The packages follow the
// 20-byte header without padding, in list order.
void HiiPackageList::ExportTo(uint8_t* out) const {
  const size_t size = ExportedSize();
  std::memcpy(out, &guid_, sizeof(EFI_GUID));
  WriteLe32(out + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength),
            static_cast<uint32_t>(size));
  size_t offset = kListHeaderSize;
  for (const HiiPackage& package : packages_) {
    const auto bytes = package.Bytes();
    std::memcpy(out + offset, bytes.data(), bytes.size());
    offset += bytes.size();
  }
  std::memcpy(out + offset, kEndPackage, sizeof kEndPackage);
}

std::vector<uint8_t> HiiPackageList::Export() const {
  std::vector<uint8_t> bytes(ExportedSize());
  ExportTo(bytes.data());
  return bytes;
}

}  // namespace zorvane::sim
