/*
 * Answers a driver's HII calls with fuzzer-chosen bytes and aborts through Finding when the driver
 * passes something malformed. Each constructor fills a protocol table with static functions and
 * stores the object's address behind it; calls that need the fuzzed bytes get back to the object
 * through that address. Export and GetLanguages share one sizing routine. Update, NewString and
 * SetString check their arguments and keep nothing in the object, so a later export still gives
 * the original bytes.
 */
#include "Fuzz/Support/FuzzedHiiProtocols.h"

#include <cstring>

#include "Fuzz/Support/Finding.h"
#include "Simulator/Firmware/UnsupportedService.h"

namespace zorvane::fuzz {

namespace {

constexpr uint32_t kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr uint32_t kPackageHeaderSize = sizeof(EFI_HII_PACKAGE_HEADER);

// Assembles the value byte by byte, so the source needs no alignment and the 3-byte package length
// can be read too. The bytes 34 12 00 give 0x1234. A count above 4 would shift past the 32-bit
// value.
uint32_t ReadLe(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t index = 0; index < count; ++index) {
    value |= static_cast<uint32_t>(bytes[index]) << (8 * index);
  }
  return value;
}

// Two-call sizing (UEFI 2.10, 34.8.1 and 34.2.1): too small a size answers the size needed.
EFI_STATUS AnswerBytes(std::span<const uint8_t> bytes, UINTN* size, void* buffer) {
  // A null buffer is accepted only with size 0, the call that asks for the length.
  if (size == nullptr || (*size != 0 && buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // With 40 bytes to give, a size of 0 or 39 becomes 40 and nothing is copied.
  if (*size < bytes.size()) {
    *size = bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty()) {
    std::memcpy(buffer, bytes.data(), bytes.size());
  }
  *size = bytes.size();
  return EFI_SUCCESS;
}

// A language tag the driver passes must be a string it owns up to its NUL (under ASan, strlen
// proves that). An empty tag from a list such as ";en-US" is passed on for the database to refuse.
void CheckLanguage(const CHAR8* language) {
  // Tested first because strlen on a null pointer is undefined.
  if (language == nullptr) {
    Finding("a string call got no language tag");
  }
  (void)std::strlen(language);
}

}  // namespace

// The table keeps `this`, so a copied table would still lead to the first object.
FuzzedHiiDatabase::FuzzedHiiDatabase()
    : table_{{
                 .NewPackageList = reinterpret_cast<EFI_HII_DATABASE_NEW_PACK>(
                     &sim::UnsupportedService<"HII NewPackageList">),
                 .RemovePackageList = reinterpret_cast<EFI_HII_DATABASE_REMOVE_PACK>(
                     &sim::UnsupportedService<"HII RemovePackageList">),
                 .UpdatePackageList = &Update,
                 .ListPackageLists = reinterpret_cast<EFI_HII_DATABASE_LIST_PACKS>(
                     &sim::UnsupportedService<"HII ListPackageLists">),
                 .ExportPackageLists = &Export,
                 .RegisterPackageNotify = &sim::UnsupportedService<"HII RegisterPackageNotify">,
                 .UnregisterPackageNotify = &sim::UnsupportedService<"HII UnregisterPackageNotify">,
                 .FindKeyboardLayouts = &sim::UnsupportedService<"HII FindKeyboardLayouts">,
                 .GetKeyboardLayout = &sim::UnsupportedService<"HII GetKeyboardLayout">,
                 .SetKeyboardLayout = &sim::UnsupportedService<"HII SetKeyboardLayout">,
                 .GetPackageListHandle = &sim::UnsupportedService<"HII GetPackageListHandle">,
             },
             this} {}

EFI_STATUS EFIAPI FuzzedHiiDatabase::Export(const EFI_HII_DATABASE_PROTOCOL* This,
                                            EFI_HII_HANDLE, UINTN* BufferSize,
                                            EFI_HII_PACKAGE_LIST_HEADER* Buffer) {
  // The protocol is the first member of Table, so its address is also that of the Table holding
  // self. This works only for the pointer that Protocol() gives out.
  const auto* self = reinterpret_cast<const Table*>(This)->self;
  return AnswerBytes(self->list_, BufferSize, Buffer);
}

// What the driver hands back must be a list whose packages tile exactly the length its header
// gives: the driver wrote that header.
EFI_STATUS EFIAPI FuzzedHiiDatabase::Update(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE,
                                            const EFI_HII_PACKAGE_LIST_HEADER* PackageList) {
  if (PackageList == nullptr) {
    Finding("UpdatePackageList got no list");
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(PackageList);
  const uint32_t length = ReadLe(bytes + offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), 4);
  if (length < kListHeaderSize) {
    Finding("UpdatePackageList got a list shorter than its header");
  }
  // With the 20-byte list header and packages of 10 and 4 bytes, offset goes 20, 30, 34, and the
  // header must say 34. A list with no packages passes.
  uint32_t offset = kListHeaderSize;
  while (offset < length) {
    // The loop condition keeps offset below length, so this subtraction cannot wrap.
    if (length - offset < kPackageHeaderSize) {
      Finding("UpdatePackageList got a list whose last package header is cut off");
    }
    // The length takes the low 24 bits of the package header; the fourth byte is the package type.
    const uint32_t package_length = ReadLe(bytes + offset, 3);
    // A length of 0 would keep the walk in place for ever. Comparing with what remains, instead of
    // adding to offset first, avoids overflow and keeps offset from passing length.
    if (package_length < kPackageHeaderSize || package_length > length - offset) {
      Finding("UpdatePackageList got a list whose packages do not tile it");
    }
    offset += package_length;
  }
  return EFI_SUCCESS;
}

FuzzedHiiStrings::FuzzedHiiStrings()
    : table_{{
                 .NewString = &NewString,
                 .GetString = reinterpret_cast<EFI_HII_GET_STRING>(
                     &sim::UnsupportedService<"HII GetString">),
                 .SetString = &SetString,
                 .GetLanguages = &GetLanguages,
                 .GetSecondaryLanguages = &sim::UnsupportedService<"HII GetSecondaryLanguages">,
             },
             this} {}

// Every new string gets the same id, 1, which is nonzero as SetString demands.
EFI_STATUS EFIAPI FuzzedHiiStrings::NewString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE,
                                              EFI_STRING_ID* StringId, const CHAR8* Language,
                                              const CHAR16*, const CHAR16* String,
                                              const EFI_FONT_INFO*) {
  CheckLanguage(Language);
  if (StringId == nullptr || String == nullptr) {
    Finding("NewString got no id cell or no text");
  }
  *StringId = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FuzzedHiiStrings::SetString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE,
                                              EFI_STRING_ID StringId, const CHAR8* Language,
                                              const CHAR16* String, const EFI_FONT_INFO*) {
  CheckLanguage(Language);
  if (StringId == 0 || String == nullptr) {
    Finding("SetString got id 0 or no text");
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FuzzedHiiStrings::GetLanguages(const EFI_HII_STRING_PROTOCOL* This,
                                                 EFI_HII_HANDLE, CHAR8* Languages,
                                                 UINTN* LanguagesSize) {
  const auto* self = reinterpret_cast<const Table*>(This)->self;
  // The bytes go out as they are, with no NUL added, and the size counts just them.
  return AnswerBytes(self->languages_, LanguagesSize, Languages);
}

}  // namespace zorvane::fuzz
