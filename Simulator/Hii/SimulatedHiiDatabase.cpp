/*
 * Answers the HII database and string protocol calls from an in-memory store, with hooks for
 * tests. A protocol call first passes EnterCall, which counts it and may return an injected fault;
 * then come the argument checks, the lookup in the store and the work itself. Refusals go through
 * Reject, which records a reason beside the status. Calls that fill a caller's buffer share one
 * pattern: a short buffer gets the required size and EFI_BUFFER_TOO_SMALL, so a first call with
 * size 0 and a null buffer asks for the size. The host-side members read the store directly,
 * without counting or faults.
 */
#include "Simulator/Hii/SimulatedHiiDatabase.h"

#include <cstring>

#include "Simulator/Hii/HiiPackageListStore.h"
#include "Simulator/Hii/HiiProtocolShims.h"
#include "Simulator/Hii/LanguageTag.h"
#include "Simulator/Hii/Utf16Text.h"

namespace zorvane::sim {
namespace {

constexpr size_t kListHeaderSize = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
constexpr UINTN kUcs2UnitSize = sizeof(CHAR16);

// The enumerator's value is the slot in both call_counts_ and pending_faults_.
size_t Index(HiiOperation operation) { return static_cast<size_t>(operation); }

// A package list as the caller hands it over: the header says how long it is.
std::span<const uint8_t> ListBytes(const EFI_HII_PACKAGE_LIST_HEADER* list) {
  // Copied with memcpy, so the caller's header may have any alignment.
  uint32_t length = 0;
  std::memcpy(&length, reinterpret_cast<const uint8_t*>(list) +
                           offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength),
              sizeof length);
  // A PackageLength below 20 is raised to 20, so that Parse still sees a full header and reports
  // the bad length itself. With PackageLength 5, Parse gets 20 bytes, reads 5 and refuses it. The
  // caller must own as many readable bytes as the header claims, since a bare pointer offers
  // nothing to check against.
  return {reinterpret_cast<const uint8_t*>(list), std::max<size_t>(length, kListHeaderSize)};
}

bool ListHasGuidPackage(const HiiPackageList& list, const EFI_GUID& guid) {
  for (const HiiPackage& package : list.Packages()) {
    if (package.type != EFI_HII_PACKAGE_TYPE_GUID) {
      continue;
    }
    const auto bytes = package.Bytes();
    EFI_GUID package_guid;
    // The package's GUID follows its 4-byte header, so a package under 20 bytes has none and is
    // passed over.
    if (bytes.size() >= sizeof(EFI_HII_PACKAGE_HEADER) + sizeof(EFI_GUID)) {
      std::memcpy(&package_guid, bytes.data() + sizeof(EFI_HII_PACKAGE_HEADER),
                  sizeof package_guid);
      if (GuidsEqual(package_guid, guid)) {
        return true;
      }
    }
  }
  return false;
}

// The end package is not kept in a parsed list, so asking for its type finds nothing.
bool ListHasPackageType(const HiiPackageList& list, UINT8 type) {
  for (const HiiPackage& package : list.Packages()) {
    if (package.type == type) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Both tables store `this`, so the object must stay at its address for as long as a caller holds a
// table.
SimulatedHiiDatabase::SimulatedHiiDatabase()
    : database_table_{HiiProtocolShims::DatabaseTable(), this},
      string_table_{HiiProtocolShims::StringTable(), this},
      store_(std::make_unique<HiiPackageListStore>()) {}

// Defined here, where HiiPackageListStore is a complete type, as the unique_ptr needs to delete
// it.
SimulatedHiiDatabase::~SimulatedHiiDatabase() = default;

SimulatedHiiDatabase* SimulatedHiiDatabase::FromProtocol(const EFI_HII_DATABASE_PROTOCOL* p) {
  // With the protocol at offset 0, a pointer to it is also a pointer to the enclosing table, and
  // `self` can be read behind it. `p` must therefore be the table inside a database, not a copy of
  // the bare protocol struct.
  static_assert(offsetof(DatabaseTable, protocol) == 0);
  return reinterpret_cast<const DatabaseTable*>(p)->self;
}

SimulatedHiiDatabase* SimulatedHiiDatabase::FromProtocol(const EFI_HII_STRING_PROTOCOL* p) {
  static_assert(offsetof(StringTable, protocol) == 0);
  return reinterpret_cast<const StringTable*>(p)->self;
}

// --- Host-side inspection ---------------------------------------------------------------------

std::vector<EFI_HII_HANDLE> SimulatedHiiDatabase::Handles() const { return store_->Handles(); }

EFI_HII_HANDLE SimulatedHiiDatabase::FindPackageList(const EFI_GUID& guid) const {
  return store_->FindByGuid(guid);
}

std::optional<std::vector<uint8_t>> SimulatedHiiDatabase::Export(EFI_HII_HANDLE handle) const {
  const HiiPackageList* list = store_->Find(handle);
  if (list == nullptr) {
    return std::nullopt;
  }
  return list->Export();
}

std::optional<std::u16string> SimulatedHiiDatabase::GetString(EFI_HII_HANDLE handle,
                                                              EFI_STRING_ID id,
                                                              std::string_view language) const {
  // Each step passes a null on to the next, so an unknown handle, a missing language and an id
  // without text all end as nullopt. The text is returned as a copy that later changes do not
  // touch.
  const HiiPackageList* list = store_->Find(handle);
  const StringPackage* strings = list == nullptr ? nullptr : list->FindLanguage(language);
  const std::u16string* text = strings == nullptr ? nullptr : strings->Find(id);
  if (text == nullptr) {
    return std::nullopt;
  }
  return *text;
}

std::optional<std::vector<std::string>> SimulatedHiiDatabase::Languages(
    EFI_HII_HANDLE handle) const {
  const HiiPackageList* list = store_->Find(handle);
  if (list == nullptr) {
    return std::nullopt;
  }
  return list->Languages();
}

// --- Fault injection and counting -------------------------------------------------------------

void SimulatedHiiDatabase::FailNextCall(HiiOperation operation, EFI_STATUS status,
                                        uint32_t skip) {
  // There is one slot per operation, so a second request replaces a pending one. With `skip` 2,
  // the next two calls go through and the third fails.
  pending_faults_[Index(operation)] = {true, skip, status};
}

void SimulatedHiiDatabase::FailLanguage(HiiOperation operation, std::string_view language,
                                        EFI_STATUS status) {
  // Unlike a pending fault, this one is not used up and holds until ClearFaults. Only NewString,
  // GetString and SetString consult it.
  language_faults_.push_back({operation, std::string(language), status});
}

void SimulatedHiiDatabase::ClearFaults() {
  // Call counts and the last rejection text are left as they are.
  pending_faults_ = {};
  language_faults_.clear();
}

uint64_t SimulatedHiiDatabase::CallCount(HiiOperation operation) const {
  return call_counts_[Index(operation)];
}

std::optional<EFI_STATUS> SimulatedHiiDatabase::EnterCall(HiiOperation operation) {
  // Counted before anything can fail, so rejected and fault-injected calls are included.
  ++call_counts_[Index(operation)];
  // A reference, because the countdown and the disarming must persist until the next call.
  PendingFault& fault = pending_faults_[Index(operation)];
  if (!fault.armed) {
    return std::nullopt;
  }
  if (fault.skip > 0) {
    --fault.skip;
    return std::nullopt;
  }
  // Disarmed before returning, so the fault strikes once.
  fault.armed = false;
  last_rejection_ = "injected fault";
  return fault.status;
}

std::optional<EFI_STATUS> SimulatedHiiDatabase::LanguageFaultFor(HiiOperation operation,
                                                                 const CHAR8* language) const {
  // A null language matches no fault and is left to the caller's own null check, which comes
  // later.
  if (language == nullptr) {
    return std::nullopt;
  }
  // When several faults fit the same operation and language, the one added first decides.
  for (const LanguageFault& fault : language_faults_) {
    if (fault.operation == operation && LanguageTagsEqual(fault.language, language)) {
      return fault.status;
    }
  }
  return std::nullopt;
}

// Hands `status` back so that a caller can record and return in one statement. A successful call
// does not clear the text, so it tells of the latest refusal, not necessarily of the latest call.
EFI_STATUS SimulatedHiiDatabase::Reject(EFI_STATUS status, std::string reason) {
  last_rejection_ = std::move(reason);
  return status;
}

// --- EFI_HII_DATABASE_PROTOCOL ----------------------------------------------------------------

EFI_STATUS SimulatedHiiDatabase::NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER* package_list,
                                                EFI_HANDLE driver_handle,
                                                EFI_HII_HANDLE* handle) {
  // The fault comes before the argument checks, so an injected status wins even over null
  // arguments.
  if (auto fault = EnterCall(HiiOperation::NewPackageList)) {
    return *fault;
  }
  if (package_list == nullptr || handle == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "NewPackageList: null PackageList or Handle");
  }
  std::string error;
  auto list = HiiPackageList::Parse(ListBytes(package_list), &error);
  if (!list) {
    return Reject(EFI_INVALID_PARAMETER, "NewPackageList: " + error);
  }
  // GUIDs are kept unique among registered lists, which lets FindByGuid give one definite answer.
  // The check has to follow Parse, which supplies the GUID. On this and the earlier refusals
  // *handle is not written.
  if (store_->FindByGuid(list->Guid()) != nullptr) {
    return Reject(EFI_INVALID_PARAMETER,
                  "NewPackageList: a package list with this GUID is already registered");
  }
  // Set before the move, after which `list` no longer holds the contents.
  list->SetDriverHandle(driver_handle);
  *handle = store_->Add(std::move(*list));
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedHiiDatabase::RemovePackageList(EFI_HII_HANDLE handle) {
  if (auto fault = EnterCall(HiiOperation::RemovePackageList)) {
    return *fault;
  }
  // As handles are not reused, removing the same one twice gives EFI_NOT_FOUND the second time and
  // cannot hit a newer list.
  if (!store_->Remove(handle)) {
    return Reject(EFI_NOT_FOUND, "RemovePackageList: unknown handle");
  }
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedHiiDatabase::UpdatePackageList(
    EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER* package_list) {
  if (auto fault = EnterCall(HiiOperation::UpdatePackageList)) {
    return *fault;
  }
  if (package_list == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "UpdatePackageList: null PackageList");
  }
  HiiPackageList* existing = store_->Find(handle);
  if (existing == nullptr) {
    return Reject(EFI_NOT_FOUND, "UpdatePackageList: unknown handle");
  }
  std::string error;
  // Parsed into a separate object, so malformed data leaves the registered list untouched. The
  // GUID in the new data is not compared with the existing one.
  auto update = HiiPackageList::Parse(ListBytes(package_list), &error);
  if (!update) {
    return Reject(EFI_INVALID_PARAMETER, "UpdatePackageList: " + error);
  }
  existing->ReplacePackagesFrom(std::move(*update));
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedHiiDatabase::ListPackageLists(UINT8 package_type, const EFI_GUID* package_guid,
                                                  UINTN* handle_buffer_length,
                                                  EFI_HII_HANDLE* handle_buffer) {
  if (auto fault = EnterCall(HiiOperation::ListPackageLists)) {
    return *fault;
  }
  if (handle_buffer_length == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "ListPackageLists: null HandleBufferLength");
  }
  if (*handle_buffer_length != 0 && handle_buffer == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "ListPackageLists: null Handle with a non-zero length");
  }
  // Both sides are bool, so != refuses exactly the mixed cases: type GUID without a PackageGuid,
  // or any other type, ALL included, with one.
  if ((package_type == EFI_HII_PACKAGE_TYPE_GUID) != (package_guid != nullptr)) {
    return Reject(EFI_INVALID_PARAMETER,
                  "ListPackageLists: PackageGuid goes with PackageType GUID, and only with it");
  }
  std::vector<EFI_HII_HANDLE> matches;
  for (const auto& [value, list] : store_->Lists()) {
    // ALL also matches a list that has no packages.
    const bool match = package_type == EFI_HII_PACKAGE_TYPE_ALL ||
                       (package_type == EFI_HII_PACKAGE_TYPE_GUID
                            ? ListHasGuidPackage(list, *package_guid)
                            : ListHasPackageType(list, package_type));
    if (match) {
      matches.push_back(reinterpret_cast<EFI_HII_HANDLE>(value));
    }
  }
  // Decided before the size check, so a size query without matches gets EFI_NOT_FOUND and not a
  // required size of 0.
  if (matches.empty()) {
    return Reject(EFI_NOT_FOUND, "ListPackageLists: no package list matches");
  }
  // In bytes, not handles: three handles of 8 bytes need 24.
  const UINTN required = matches.size() * sizeof(EFI_HII_HANDLE);
  if (*handle_buffer_length < required) {
    *handle_buffer_length = required;
    return Reject(EFI_BUFFER_TOO_SMALL, "ListPackageLists: buffer too small");
  }
  std::memcpy(handle_buffer, matches.data(), required);
  *handle_buffer_length = required;
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedHiiDatabase::ExportPackageLists(EFI_HII_HANDLE handle, UINTN* buffer_size,
                                                    EFI_HII_PACKAGE_LIST_HEADER* buffer) {
  if (auto fault = EnterCall(HiiOperation::ExportPackageLists)) {
    return *fault;
  }
  if (buffer_size == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "ExportPackageLists: null BufferSize");
  }
  if (*buffer_size != 0 && buffer == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "ExportPackageLists: null Buffer with a non-zero size");
  }
  // A null handle exports every list, one after the other, in registration order.
  std::vector<const HiiPackageList*> lists;
  if (handle != nullptr) {
    const HiiPackageList* list = store_->Find(handle);
    if (list == nullptr) {
      return Reject(EFI_NOT_FOUND, "ExportPackageLists: unknown handle");
    }
    lists.push_back(list);
  } else {
    for (const auto& entry : store_->Lists()) {
      lists.push_back(&entry.second);
    }
  }
  UINTN required = 0;
  // With a null handle and an empty store the sum stays 0, and the call succeeds with *buffer_size
  // set to 0.
  for (const HiiPackageList* list : lists) {
    required += list->ExportedSize();
  }
  // The total is checked before the first write, so a short buffer is not partly filled.
  if (*buffer_size < required) {
    *buffer_size = required;
    return Reject(EFI_BUFFER_TOO_SMALL, "ExportPackageLists: buffer too small");
  }
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  for (const HiiPackageList* list : lists) {
    list->ExportTo(out);
    // Each list starts right where the one before it ends; a reader finds the next by its
    // PackageLength.
    out += list->ExportedSize();
  }
  *buffer_size = required;
  return EFI_SUCCESS;
}

// --- EFI_HII_STRING_PROTOCOL ------------------------------------------------------------------

EFI_STATUS SimulatedHiiDatabase::NewString(EFI_HII_HANDLE package_list, EFI_STRING_ID* string_id,
                                           const CHAR8* language, const CHAR16* /*language_name*/,
                                           const CHAR16* string,
                                           const EFI_FONT_INFO* /*font_info*/) {
  if (auto fault = EnterCall(HiiOperation::NewString)) {
    return *fault;
  }
  if (auto fault = LanguageFaultFor(HiiOperation::NewString, language)) {
    return Reject(*fault, "NewString: injected fault for this language");
  }
  if (string_id == nullptr || language == nullptr || string == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "NewString: null StringId, Language or String");
  }
  HiiPackageList* list = store_->Find(package_list);
  if (list == nullptr) {
    return Reject(EFI_NOT_FOUND, "NewString: unknown package list");
  }
  StringPackage* strings = list->FindLanguage(language);
  if (strings == nullptr) {
    return Reject(EFI_NOT_FOUND, std::string("NewString: no string package for language \"") +
                                     language + "\"");
  }
  // The highest id over all languages, not just this one, so the new id is free everywhere. If one
  // language reaches 5 and another 7, the new id is 8.
  const uint32_t highest = list->HighestStringId();
  // Tested before adding 1, so the new id stays within kHighestStringId when it is narrowed to
  // EFI_STRING_ID.
  if (highest >= kHighestStringId) {
    return Reject(EFI_OUT_OF_RESOURCES, "NewString: string ids exhausted");
  }
  const auto id = static_cast<EFI_STRING_ID>(highest + 1);
  // The text is stored first: if the package cannot take it, the call returns before the other
  // languages are extended and before *string_id is written.
  if (!strings->Set(id, std::u16string(string, Ucs2Length(string)))) {
    return Reject(EFI_OUT_OF_RESOURCES, "NewString: the string package would outgrow 16 MiB");
  }
  // The other languages now cover the id without a text. Asking for it there gives
  // EFI_INVALID_LANGUAGE until SetString supplies one.
  list->ReserveStringId(id);
  *string_id = id;
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedHiiDatabase::GetString(const CHAR8* language, EFI_HII_HANDLE package_list,
                                           EFI_STRING_ID string_id, EFI_STRING string,
                                           UINTN* string_size, EFI_FONT_INFO** font_info) {
  if (auto fault = EnterCall(HiiOperation::GetString)) {
    return *fault;
  }
  if (auto fault = LanguageFaultFor(HiiOperation::GetString, language)) {
    return Reject(*fault, "GetString: injected fault for this language");
  }
  if (language == nullptr || string_size == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "GetString: null Language or StringSize");
  }
  if (*string_size != 0 && string == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "GetString: null String with a non-zero size");
  }
  const HiiPackageList* list = store_->Find(package_list);
  if (list == nullptr) {
    return Reject(EFI_NOT_FOUND, "GetString: unknown package list");
  }
  // Separates an id that has no text in any language, EFI_NOT_FOUND, from one that merely lacks
  // this language, EFI_INVALID_LANGUAGE below.
  if (!list->AnyLanguageHas(string_id)) {
    return Reject(EFI_NOT_FOUND, "GetString: no language has string " +
                                     std::to_string(string_id));
  }
  const StringPackage* strings = list->FindLanguage(language);
  const std::u16string* text = strings == nullptr ? nullptr : strings->Find(string_id);
  if (text == nullptr) {
    return Reject(EFI_INVALID_LANGUAGE, "GetString: string " + std::to_string(string_id) +
                                            " is not in language \"" + language + "\"");
  }
  // No font information is kept: a caller that asks for it gets none.
  if (font_info != nullptr) {
    *font_info = nullptr;
  }
  // Bytes including the terminator: a text of 2 units needs (2 + 1) * 2 = 6.
  const UINTN required = (text->size() + 1) * kUcs2UnitSize;
  if (*string_size < required) {
    *string_size = required;
    return Reject(EFI_BUFFER_TOO_SMALL, "GetString: buffer too small");
  }
  // Only the units of the text are copied; the terminator is written separately, in the room that
  // `required` reserved for it.
  std::memcpy(string, text->data(), text->size() * kUcs2UnitSize);
  string[text->size()] = u'\0';
  *string_size = required;
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedHiiDatabase::SetString(EFI_HII_HANDLE package_list, EFI_STRING_ID string_id,
                                           const CHAR8* language, const CHAR16* string,
                                           const EFI_FONT_INFO* /*font_info*/) {
  if (auto fault = EnterCall(HiiOperation::SetString)) {
    return *fault;
  }
  if (auto fault = LanguageFaultFor(HiiOperation::SetString, language)) {
    return Reject(*fault, "SetString: injected fault for this language");
  }
  if (language == nullptr || string == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "SetString: null Language or String");
  }
  HiiPackageList* list = store_->Find(package_list);
  if (list == nullptr) {
    return Reject(EFI_NOT_FOUND, "SetString: unknown package list");
  }
  StringPackage* strings = list->FindLanguage(language);
  if (strings == nullptr) {
    return Reject(EFI_NOT_FOUND, std::string("SetString: no string package for language \"") +
                                     language + "\"");
  }
  // The range is that of the whole list, so an id allocated through another language may get its
  // text here. Id 0 is refused because NewString hands out ids from 1 upwards.
  if (string_id == 0 || string_id > list->HighestStringId()) {
    return Reject(EFI_NOT_FOUND, "SetString: string " + std::to_string(string_id) +
                                     " was never allocated in this package list");
  }
  if (!strings->Set(string_id, std::u16string(string, Ucs2Length(string)))) {
    return Reject(EFI_OUT_OF_RESOURCES, "SetString: the string package would outgrow 16 MiB");
  }
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedHiiDatabase::GetLanguages(EFI_HII_HANDLE package_list, CHAR8* languages,
                                              UINTN* languages_size) {
  if (auto fault = EnterCall(HiiOperation::GetLanguages)) {
    return *fault;
  }
  if (languages_size == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "GetLanguages: null LanguagesSize");
  }
  if (*languages_size != 0 && languages == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "GetLanguages: null Languages with a non-zero size");
  }
  // A null handle is an invalid argument, while a non-null one that the store does not know is
  // EFI_NOT_FOUND.
  if (package_list == nullptr) {
    return Reject(EFI_INVALID_PARAMETER, "GetLanguages: null PackageList");
  }
  const HiiPackageList* list = store_->Find(package_list);
  if (list == nullptr) {
    return Reject(EFI_NOT_FOUND, "GetLanguages: unknown package list");
  }
  // Without this test, a list with no strings would succeed with an empty text.
  if (!list->HasStringPackage()) {
    return Reject(EFI_NOT_FOUND, "GetLanguages: the package list has no string package");
  }
  const std::string tags = list->LanguageList();
  // One byte more for the terminator: "en-US;fr-FR" has 11 characters and needs 12.
  const UINTN required = tags.size() + 1;
  if (*languages_size < required) {
    *languages_size = required;
    return Reject(EFI_BUFFER_TOO_SMALL, "GetLanguages: buffer too small");
  }
  // c_str() ends in a null character, so copying `required` bytes brings the terminator along.
  std::memcpy(languages, tags.c_str(), required);
  *languages_size = required;
  return EFI_SUCCESS;
}

}  // namespace zorvane::sim
