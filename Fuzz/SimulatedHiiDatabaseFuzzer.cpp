// The simulated HII database and its setup-browser view with a fuzzed package list: a list the
// database accepts must export to bytes it accepts again and that export the same, must take an
// update with itself, new strings and changed strings, and every view of it (and of the raw
// bytes, accepted or not) must give a page or an error, never a read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/Support/Finding.h"
#include "Simulator/Hii/FormBrowserView.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"

namespace {

using zorvane::fuzz::Finding;
using zorvane::sim::SimulatedHiiDatabase;

constexpr size_t kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
// Ids read back per language: enough to cover the page's strings and a few beyond.
constexpr EFI_STRING_ID kIdsRead = 24;

const EFI_HII_PACKAGE_LIST_HEADER* AsList(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(bytes.data());
}

std::optional<std::u16string> Echo(EFI_STRING_ID id) {
  return std::u16string(1, static_cast<char16_t>(id));
}

void CheckExportRegistersAgain(const SimulatedHiiDatabase& hii, EFI_HII_HANDLE handle) {
  const std::vector<uint8_t> exported = *hii.Export(handle);
  SimulatedHiiDatabase again;
  EFI_HII_HANDLE again_handle = nullptr;
  if (again.NewPackageList(AsList(exported), nullptr, &again_handle) != EFI_SUCCESS) {
    Finding(("the database refuses its own export: " + again.LastRejection()).c_str());
  }
  if (again.Export(again_handle) != exported) {
    Finding("an export registered again exports other bytes");
  }
}

void ExerciseStrings(SimulatedHiiDatabase& hii, EFI_HII_HANDLE handle) {
  const std::vector<std::string> languages = *hii.Languages(handle);
  for (const std::string& language : languages) {
    for (EFI_STRING_ID id = 1; id <= kIdsRead; ++id) {
      (void)hii.GetString(handle, id, language);
    }
    (void)zorvane::sim::ViewFormSet(hii, handle, language);
    EFI_STRING_ID id = 0;
    if (hii.NewString(handle, &id, language.c_str(), nullptr, u"CPU0", nullptr) == EFI_SUCCESS) {
      (void)hii.SetString(handle, id, language.c_str(), u"Stepping: 6", nullptr);
    }
  }
  UINTN size = 0;
  CHAR8 probe = 0;
  (void)hii.GetLanguages(handle, &probe, &size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kListHeaderSize) {
    return 0;
  }
  // The database reads as many bytes as the header's PackageLength says, as firmware does; the
  // caller owns no more than it was given.
  std::vector<uint8_t> list(data, data + size);
  uint32_t length = 0;
  std::memcpy(&length, list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength),
              sizeof length);
  if (length > size) {
    length = static_cast<uint32_t>(size);
    std::memcpy(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), &length,
                sizeof length);
  }
  (void)zorvane::sim::ViewPackageList(list, Echo);

  SimulatedHiiDatabase hii;
  EFI_HII_HANDLE handle = nullptr;
  if (hii.NewPackageList(AsList(list), nullptr, &handle) != EFI_SUCCESS) {
    return 0;
  }
  CheckExportRegistersAgain(hii, handle);
  ExerciseStrings(hii, handle);
  CheckExportRegistersAgain(hii, handle);
  if (hii.UpdatePackageList(handle, AsList(list)) != EFI_SUCCESS) {
    Finding(("the database refuses an update with a list it accepted: " + hii.LastRejection())
                .c_str());
  }
  CheckExportRegistersAgain(hii, handle);
  return 0;
}
