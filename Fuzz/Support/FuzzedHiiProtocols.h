// HII protocol tables whose answers are the fuzzer's bytes, for driver code that reads what the
// HII database gives it: the database exports the fuzzed bytes as the package list (two-call
// sizing, as firmware does) and checks every list handed back; the string protocol answers
// GetLanguages with the fuzzed bytes and checks that every language tag it is given is a
// terminated string. A check that fails is a finding (Finding.h). Entries
// the targets do not reach answer EFI_UNSUPPORTED.
#pragma once

#include <cstdint>
#include <span>

#include "Platform/Uefi/HiiProtocols.h"

namespace zorvane::fuzz {

// The handle the targets pass: the fuzzed tables answer every handle alike.
inline const EFI_HII_HANDLE kFuzzedPackageList = reinterpret_cast<EFI_HII_HANDLE>(uintptr_t{0x1000});

class FuzzedHiiDatabase {
 public:
  FuzzedHiiDatabase();
  FuzzedHiiDatabase(const FuzzedHiiDatabase&) = delete;
  FuzzedHiiDatabase& operator=(const FuzzedHiiDatabase&) = delete;

  EFI_HII_DATABASE_PROTOCOL* Protocol() { return &table_.protocol; }
  // Every export answers these bytes until the next call; the bytes must outlive the exports.
  void ExportWith(std::span<const uint8_t> list) { list_ = list; }

 private:
  struct Table {
    EFI_HII_DATABASE_PROTOCOL protocol;
    FuzzedHiiDatabase* self;
  };
  static EFI_STATUS EFIAPI Export(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                  UINTN* BufferSize, EFI_HII_PACKAGE_LIST_HEADER* Buffer);
  static EFI_STATUS EFIAPI Update(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                  const EFI_HII_PACKAGE_LIST_HEADER* PackageList);

  Table table_;
  std::span<const uint8_t> list_;
};

class FuzzedHiiStrings {
 public:
  FuzzedHiiStrings();
  FuzzedHiiStrings(const FuzzedHiiStrings&) = delete;
  FuzzedHiiStrings& operator=(const FuzzedHiiStrings&) = delete;

  EFI_HII_STRING_PROTOCOL* Protocol() { return &table_.protocol; }
  // GetLanguages answers these bytes (NUL or not) until the next call.
  void LanguagesWith(std::span<const uint8_t> languages) { languages_ = languages; }

 private:
  struct Table {
    EFI_HII_STRING_PROTOCOL protocol;
    FuzzedHiiStrings* self;
  };
  static EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL* This,
                                     EFI_HII_HANDLE PackageList, EFI_STRING_ID* StringId,
                                     const CHAR8* Language, const CHAR16* LanguageName,
                                     const CHAR16* String, const EFI_FONT_INFO* StringFontInfo);
  static EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL* This,
                                     EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                     const CHAR8* Language, const CHAR16* String,
                                     const EFI_FONT_INFO* StringFontInfo);
  static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This,
                                        EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                        UINTN* LanguagesSize);

  Table table_;
  std::span<const uint8_t> languages_;
};

}  // namespace zorvane::fuzz
