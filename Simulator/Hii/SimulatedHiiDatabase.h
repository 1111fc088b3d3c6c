// The simulated HII database and HII string protocol (UEFI 2.10, sections 34.8 and 34.2), on the
// real package formats (section 33.3).
//
// API summary
//   SimulatedHiiDatabase hii;
//   hii.DatabaseProtocol()   EFI_HII_DATABASE_PROTOCOL* to publish (NewPackageList,
//                            RemovePackageList, UpdatePackageList, ListPackageLists,
//                            ExportPackageLists; the other entries answer EFI_UNSUPPORTED)
//   hii.StringProtocol()     EFI_HII_STRING_PROTOCOL* to publish (NewString, GetString, SetString,
//                            GetLanguages; GetSecondaryLanguages answers EFI_UNSUPPORTED)
//   Inspection (host side, no fault injection, no call counting):
//     Handles()                      registered lists, in registration order
//     FindPackageList(guid)          handle of the list with that GUID, or null
//     Export(handle)                 the bytes ExportPackageLists gives for that handle
//     GetString(handle, id, lang)    the text of a string, or nullopt
//     Languages(handle)              the string packages' tags, in package order
//     LastRejection()                why the last call that failed on its arguments or data
//                                    failed (e.g. which package of a list is malformed)
//   Fault injection and counting (for tests of the callers):
//     FailNextCall(op, status, skip) the (skip+1)-th next call of op answers status
//     FailLanguage(op, lang, status) every call of op for that language answers status
//     ClearFaults()
//     CallCount(op)                  calls of op through the protocol tables so far
//   The members named like the protocol members (NewPackageList, NewString, ...) are the plain
//   implementations behind the EFIAPI tables; they take the same arguments minus `This`.
//
// Answers as UEFI 2.10 lists them, and choices where it leaves room (what firmware does):
//   - NewPackageList refuses a malformed list, and a list whose GUID is already registered,
//     with EFI_INVALID_PARAMETER, changing nothing; DriverHandle may be null.
//   - A package list's packages keep their order; string packages are held parsed (one table
//     per language) and encoded again only when exported. Export keeps every header field of a
//     string package (HdrSize, StringInfoOffset, LanguageWindow, LanguageName, Language) and keeps
//     string ids positional: ids without text in a language become SKIP1/SKIP2 blocks. Texts
//     read from DUPLICATE blocks are exported as plain strings.
//   - Accepted string blocks: END, STRING_UCS2(_FONT), STRINGS_UCS2(_FONT), DUPLICATE, SKIP1,
//     SKIP2, and the extended blocks EXT1/EXT2/EXT4 (FONT included), which are kept by length
//     and exported where they stood. SCSU blocks and unknown block types are refused at
//     NewPackageList/UpdatePackageList with EFI_INVALID_PARAMETER.
//   - NewString for a language that has no string package in the list answers EFI_NOT_FOUND
//     (no string package to add it to); LanguageName and StringFontInfo are not used.
//   - A new string id is one past the highest id of any string package of the list; it is
//     reserved in every string package (a SKIP in the other languages until SetString fills it).
//     Past id 0xFFFF NewString answers EFI_OUT_OF_RESOURCES.
//   - SetString accepts any id the list has allocated (in any language) for any language that
//     has a string package; otherwise EFI_NOT_FOUND.
//   - GetString: EFI_NOT_FOUND when no language of the list has the id, EFI_INVALID_LANGUAGE when
//     some language has it but not the one asked for; a StringFontInfo asked for comes back
//     null (no font information is kept).
//   - GetLanguages: EFI_INVALID_PARAMETER for a null PackageList, EFI_NOT_FOUND for an unknown
//     one or one without a string package.
//   - Sizing (ExportPackageLists, ListPackageLists, GetString, GetLanguages): a null size is
//     EFI_INVALID_PARAMETER, so is a non-zero size with a null buffer; a size too small answers
//     EFI_BUFFER_TOO_SMALL with the size needed; success reports the size written.
//   - UpdatePackageList keeps the list's GUID and handle; it removes every package whose type
//     byte the new list carries, then appends the new list's packages in their order.
//   - Language tags compare without regard to case (RFC 4646, section 2.1.1).
//   - Handles are opaque, non-null and never reused; RemovePackageList retires one.
//   - ExportPackageLists with a null handle exports every list, in registration order.
//   - The database keeps its data in host memory, never in the simulated pool: a boot's pool
//     accounting sees only the driver's own blocks.
//   - The protocols read a caller's package list for as many bytes as its header's
//     PackageLength says, as firmware does; the check that the packages tile exactly that many
//     bytes is the database's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Uefi/HiiProtocols.h"

namespace zorvane::sim {

class HiiPackageListStore;

// The database and string operations that can be counted and made to fail.
enum class HiiOperation {
  NewPackageList,
  RemovePackageList,
  UpdatePackageList,
  ListPackageLists,
  ExportPackageLists,
  NewString,
  GetString,
  SetString,
  GetLanguages,
};
inline constexpr size_t kHiiOperationCount = 9;

class SimulatedHiiDatabase {
 public:
  SimulatedHiiDatabase();
  ~SimulatedHiiDatabase();
  // The protocol tables point back at this object.
  SimulatedHiiDatabase(const SimulatedHiiDatabase&) = delete;
  SimulatedHiiDatabase& operator=(const SimulatedHiiDatabase&) = delete;

  EFI_HII_DATABASE_PROTOCOL* DatabaseProtocol() { return &database_table_.protocol; }
  EFI_HII_STRING_PROTOCOL* StringProtocol() { return &string_table_.protocol; }

  // --- Host-side inspection -------------------------------------------------------------------
  [[nodiscard]] std::vector<EFI_HII_HANDLE> Handles() const;
  [[nodiscard]] EFI_HII_HANDLE FindPackageList(const EFI_GUID& package_list_guid) const;
  // Exactly the bytes ExportPackageLists gives for the handle; nullopt for an unknown handle.
  [[nodiscard]] std::optional<std::vector<uint8_t>> Export(EFI_HII_HANDLE handle) const;
  [[nodiscard]] std::optional<std::u16string> GetString(EFI_HII_HANDLE handle, EFI_STRING_ID id,
                                                        std::string_view language) const;
  [[nodiscard]] std::optional<std::vector<std::string>> Languages(EFI_HII_HANDLE handle) const;
  [[nodiscard]] const std::string& LastRejection() const { return last_rejection_; }

  // --- Fault injection and counting -----------------------------------------------------------
  // The (skip + 1)-th next call of `operation` answers `status` without doing anything.
  void FailNextCall(HiiOperation operation, EFI_STATUS status, uint32_t skip = 0);
  // Every call of a string operation (NewString, GetString, SetString) for `language`
  // (compared without regard to case) answers `status` until ClearFaults.
  void FailLanguage(HiiOperation operation, std::string_view language, EFI_STATUS status);
  void ClearFaults();
  [[nodiscard]] uint64_t CallCount(HiiOperation operation) const;

  // --- EFI_HII_DATABASE_PROTOCOL members (UEFI 2.10, section 34.8.1) --------------------------
  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* package_list,
                            EFI_HANDLE driver_handle, EFI_HII_HANDLE* handle);
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE handle);
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE handle,
                               const EFI_HII_PACKAGE_LIST_HEADER* package_list);
  EFI_STATUS ListPackageLists(UINT8 package_type, const EFI_GUID* package_guid,
                              UINTN* handle_buffer_length, EFI_HII_HANDLE* handle_buffer);
  EFI_STATUS ExportPackageLists(EFI_HII_HANDLE handle, UINTN* buffer_size,
                                EFI_HII_PACKAGE_LIST_HEADER* buffer);

  // --- EFI_HII_STRING_PROTOCOL members (UEFI 2.10, section 34.2.1) ----------------------------
  EFI_STATUS NewString(EFI_HII_HANDLE package_list, EFI_STRING_ID* string_id,
                       const CHAR8* language, const CHAR16* language_name, const CHAR16* string,
                       const EFI_FONT_INFO* font_info);
  EFI_STATUS GetString(const CHAR8* language, EFI_HII_HANDLE package_list,
                       EFI_STRING_ID string_id, EFI_STRING string, UINTN* string_size,
                       EFI_FONT_INFO** font_info);
  EFI_STATUS SetString(EFI_HII_HANDLE package_list, EFI_STRING_ID string_id,
                       const CHAR8* language, const CHAR16* string,
                       const EFI_FONT_INFO* font_info);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE package_list, CHAR8* languages, UINTN* languages_size);

 private:
  struct DatabaseTable {
    EFI_HII_DATABASE_PROTOCOL protocol;
    SimulatedHiiDatabase* self;
  };
  struct StringTable {
    EFI_HII_STRING_PROTOCOL protocol;
    SimulatedHiiDatabase* self;
  };
  struct PendingFault {
    bool armed = false;
    uint32_t skip = 0;
    EFI_STATUS status = EFI_SUCCESS;
  };
  struct LanguageFault {
    HiiOperation operation;
    std::string language;
    EFI_STATUS status;
  };

  friend struct HiiProtocolShims;
  static SimulatedHiiDatabase* FromProtocol(const EFI_HII_DATABASE_PROTOCOL* protocol);
  static SimulatedHiiDatabase* FromProtocol(const EFI_HII_STRING_PROTOCOL* protocol);

  // Counts the call and answers an injected fault, if one is due.
  std::optional<EFI_STATUS> EnterCall(HiiOperation operation);
  std::optional<EFI_STATUS> LanguageFaultFor(HiiOperation operation, const CHAR8* language) const;
  EFI_STATUS Reject(EFI_STATUS status, std::string reason);

  DatabaseTable database_table_;
  StringTable string_table_;
  std::unique_ptr<HiiPackageListStore> store_;
  std::array<uint64_t, kHiiOperationCount> call_counts_{};
  std::array<PendingFault, kHiiOperationCount> pending_faults_{};
  std::vector<LanguageFault> language_faults_;
  std::string last_rejection_;
};

}  // namespace zorvane::sim
