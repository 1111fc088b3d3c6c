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
constexpr uint8_t kEndPackage[kPackageHeaderSize] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};

}  // namespace

std::span<const uint8_t> HiiPackage::Bytes() const {
  if (const auto* strings = std::get_if<StringPackage>(&content)) {
    return strings->Encoded();
  }
  return std::get<RawPackage>(content).bytes;
}

std::optional<HiiPackageList> HiiPackageList::Parse(std::span<const uint8_t> list,
                                                    std::string* error) {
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
  if (length > list.size()) {
    *error = "package list: PackageLength " + std::to_string(length) + " exceeds the " +
             std::to_string(list.size()) + " bytes given";
    return std::nullopt;
  }

  HiiPackageList result;
  std::memcpy(&result.guid_, list.data(), sizeof(EFI_GUID));
  uint32_t offset = kListHeaderSize;
  uint64_t exported_size = kListHeaderSize + kPackageHeaderSize;
  while (true) {
    if (offset == length) {
      *error = "package list: no end package";
      return std::nullopt;
    }
    if (length - offset < kPackageHeaderSize) {
      *error = "package list: " + std::to_string(length - offset) +
               " bytes at list offset " + Hex(offset) + " hold no package header";
      return std::nullopt;
    }
    const uint32_t package_length = ReadLe24(list.data() + offset);
    const uint8_t type = list[offset + offsetof(EFI_HII_PACKAGE_HEADER, Type)];
    const std::string where = "package of type " + Hex(type) + " at list offset " + Hex(offset);
    if (package_length < kPackageHeaderSize) {
      *error = "package list: " + where + " has length " + std::to_string(package_length);
      return std::nullopt;
    }
    if (package_length > length - offset) {
      *error = "package list: " + where + " (" + std::to_string(package_length) +
               " bytes) runs past the list end";
      return std::nullopt;
    }
    const std::span<const uint8_t> package = list.subspan(offset, package_length);
    offset += package_length;
    if (type == EFI_HII_PACKAGE_END) {
      if (package_length != kPackageHeaderSize) {
        *error = "package list: end package of " + std::to_string(package_length) + " bytes";
        return std::nullopt;
      }
      if (offset != length) {
        *error = "package list: " + std::to_string(length - offset) +
                 " bytes after the end package";
        return std::nullopt;
      }
      return result;
    }
    if (type == EFI_HII_PACKAGE_STRINGS) {
      std::string reason;
      auto strings = StringPackage::Parse(package, &reason);
      if (!strings) {
        *error = "package list: " + where + ": " + reason;
        return std::nullopt;
      }
      result.packages_.push_back({type, std::move(*strings)});
    } else {
      result.packages_.push_back({type, RawPackage{{package.begin(), package.end()}}});
    }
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

StringPackage* HiiPackageList::FindLanguage(std::string_view language) {
  for (HiiPackage& package : packages_) {
    auto* strings = std::get_if<StringPackage>(&package.content);
    if (strings != nullptr && LanguageTagsEqual(strings->Language(), language)) {
      return strings;
    }
  }
  return nullptr;
}

const StringPackage* HiiPackageList::FindLanguage(std::string_view language) const {
  return const_cast<HiiPackageList*>(this)->FindLanguage(language);
}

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
