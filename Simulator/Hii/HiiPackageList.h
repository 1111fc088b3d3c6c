// One package list of the HII database (UEFI 2.10, section 33.3.1): its GUID, the driver handle
// it was registered with, and its packages in order (the end package is implied). String
// packages are held parsed (StringPackage); every other package as its stored bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Uefi/HiiPackages.h"
#include "Simulator/Hii/StringPackage.h"

namespace zorvane::sim {

struct RawPackage {
  std::vector<uint8_t> bytes;  // the whole package, header included
};

struct HiiPackage {
  uint8_t type = 0;
  std::variant<RawPackage, StringPackage> content;

  [[nodiscard]] std::span<const uint8_t> Bytes() const;
};

class HiiPackageList {
 public:
  // Validates and parses a whole package list: a header whose length is at least its own size
  // and covers the data, packages of at least 4 bytes each that tile the list exactly, an end
  // package of exactly 4 bytes as the last one, nothing behind it, and well-formed string
  // packages. On malformed data returns nullopt and says why in *error.
  static std::optional<HiiPackageList> Parse(std::span<const uint8_t> list, std::string* error);

  [[nodiscard]] const EFI_GUID& Guid() const { return guid_; }
  [[nodiscard]] EFI_HANDLE DriverHandle() const { return driver_handle_; }
  void SetDriverHandle(EFI_HANDLE handle) { driver_handle_ = handle; }
  [[nodiscard]] const std::vector<HiiPackage>& Packages() const { return packages_; }

  // Removes every package whose type `update` carries, then appends the packages of `update`
  // in their order. The GUID stays.
  void ReplacePackagesFrom(HiiPackageList&& update);

  // --- Strings --------------------------------------------------------------------------------
  [[nodiscard]] bool HasStringPackage() const;
  // The first string package whose language tag matches (without regard to case), or null.
  [[nodiscard]] StringPackage* FindLanguage(std::string_view language);
  [[nodiscard]] const StringPackage* FindLanguage(std::string_view language) const;
  // The highest id any string package covers.
  [[nodiscard]] uint32_t HighestStringId() const;
  // Some string package has a text under `id`.
  [[nodiscard]] bool AnyLanguageHas(EFI_STRING_ID id) const;
  // Makes every string package cover `id` (ids added there have no text).
  void ReserveStringId(uint32_t id);
  // "tag1;tag2;...", the tags of the string packages in package order.
  [[nodiscard]] std::string LanguageList() const;
  [[nodiscard]] std::vector<std::string> Languages() const;

  // --- Export ---------------------------------------------------------------------------------
  [[nodiscard]] size_t ExportedSize() const;
  // Writes exactly ExportedSize() bytes.
  void ExportTo(uint8_t* out) const;
  [[nodiscard]] std::vector<uint8_t> Export() const;

 private:
  EFI_GUID guid_{};
  EFI_HANDLE driver_handle_ = nullptr;
  std::vector<HiiPackage> packages_;
};

}  // namespace zorvane::sim
