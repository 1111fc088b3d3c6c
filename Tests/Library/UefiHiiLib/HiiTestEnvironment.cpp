/*
 * Surrounds the HII library with a controlled environment: a recorder for assertions, protocol
 * tables driven by callbacks, and a fixture that swaps the global service pointers. A call through
 * a table lands in a static shim, which finds the owning object through the self pointer stored
 * with the table and then runs the test's callback, or reports a failure if there is none. SetUp
 * saves the globals and installs the simulated boot services; TearDown checks the pool and the
 * leftover assertions before it restores them. The assertion list is shared by the whole process,
 * so it has to be emptied between tests.
 */
#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"

#include <cstring>

#include "Platform/Debug/AssertionReports.h"
#include "Platform/Debug/Debug.h"

// --- The debug facility, recorded -------------------------------------------------------------
// The functions Platform/Debug/Debug.h declares. The driver links the build's binding of them
// (zorvane_debug_build_settings); this binary links this recorder instead.

namespace {

// A function-local static is built on first use, so an assertion raised during another file's
// static initialisation still finds a constructed list.
std::vector<std::string>& Assertions() {
  static std::vector<std::string> assertions;
  return assertions;
}

}  // namespace

// Recording returns normally, so the code behind a failed check keeps running and its result can
// be tested too. File and line are dropped, which keeps expectations independent of where the
// check stands.
void DebugAssert(const CHAR8* /*FileName*/, UINTN /*LineNumber*/, const CHAR8* Description) {
  Assertions().emplace_back(Description);
}

// Here the text is first put together from the site and its argument. The length comes from the
// writer, so the string does not depend on a terminator in the buffer.
void DebugAssertAtSite(UINT32 Site, UINTN Argument) {
  CHAR8 description[DEBUG_TEXT_BUFFER_SIZE];
  DebugTextWriter writer = DebugTextWriterOver(description, sizeof(description));
  AssertionSiteDescription{Site, Argument}.Put(writer);
  Assertions().emplace_back(description, writer.Length);
}

// Code that asks before it checks must get true, or its failed checks would not reach the
// recorder.
bool DebugAssertEnabled() { return true; }

// Messages are not part of what these tests look at.
bool DebugPrintLevelEnabled(UINTN /*Level*/) { return false; }

void DebugPrintText(const CHAR8* /*Text*/, UINTN /*Length*/) {}

bool DebugPrintEnabled() { return false; }

namespace zorvane::test {

// The swap hands the list over and leaves an empty one, so each assertion is returned once and a
// second call straight after gives nothing.
std::vector<std::string> TakeAssertions() {
  std::vector<std::string> taken;
  taken.swap(Assertions());
  return taken;
}

// --- Scripted protocol tables -------------------------------------------------------------------

struct ScriptedShims {
  // The cast relies on protocol being the first member of Table: only then is the address the
  // library passes as This also the address of the Table that holds self.
  static ScriptedHiiDatabase& Database(const EFI_HII_DATABASE_PROTOCOL* protocol) {
    return *reinterpret_cast<const ScriptedHiiDatabase::Table*>(protocol)->self;
  }
  static ScriptedHiiString& Strings(const EFI_HII_STRING_PROTOCOL* protocol) {
    return *reinterpret_cast<const ScriptedHiiString::Table*>(protocol)->self;
  }

  static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                          const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                          EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
    ScriptedHiiDatabase& database = Database(This);
    // Logged before the callback is looked up, so even an unexpected call appears in calls. The
    // failure is not fatal; the library gets EFI_UNSUPPORTED and the test runs on.
    database.calls.emplace_back("NewPackageList");
    if (!database.new_package_list) {
      ADD_FAILURE() << "unexpected NewPackageList";
      return EFI_UNSUPPORTED;
    }
    return database.new_package_list(PackageList, DriverHandle, Handle);
  }

  static EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                             EFI_HII_HANDLE Handle,
                                             const EFI_HII_PACKAGE_LIST_HEADER* PackageList) {
    ScriptedHiiDatabase& database = Database(This);
    database.calls.emplace_back("UpdatePackageList");
    if (!database.update_list) {
      ADD_FAILURE() << "unexpected UpdatePackageList";
      return EFI_UNSUPPORTED;
    }
    return database.update_list(Handle, PackageList);
  }

  // BufferSize goes through as a pointer because it works both ways: the callback reads the room
  // offered and writes back the size needed.
  static EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL* This,
                                              EFI_HII_HANDLE Handle, UINTN* BufferSize,
                                              EFI_HII_PACKAGE_LIST_HEADER* Buffer) {
    ScriptedHiiDatabase& database = Database(This);
    database.calls.emplace_back("ExportPackageLists");
    if (!database.export_lists) {
      ADD_FAILURE() << "unexpected ExportPackageLists";
      return EFI_UNSUPPORTED;
    }
    return database.export_lists(Handle, BufferSize, Buffer);
  }

  // There is no callback for this service, so a call fails the test and is not logged.
  static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE) {
    ADD_FAILURE() << "unexpected RemovePackageList";
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL*, UINT8,
                                            const EFI_GUID*, UINTN*, EFI_HII_HANDLE*) {
    ADD_FAILURE() << "unexpected ListPackageLists";
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL*, const CHAR8*,
                                     EFI_HII_HANDLE, EFI_STRING_ID, EFI_STRING, UINTN*,
                                     EFI_FONT_INFO**) {
    ADD_FAILURE() << "unexpected GetString";
    return EFI_UNSUPPORTED;
  }

  // Matches the EFI_UNUSED_SERVICE type without a cast, so one function can fill all the entries
  // that have no shim of their own.
  static EFI_STATUS EFIAPI UnexpectedDatabaseCall() {
    ADD_FAILURE() << "unexpected HII database call";
    return EFI_UNSUPPORTED;
  }

  // Language and text are copied into strings, so the record stays valid after the caller reuses
  // or frees its buffers. A null pointer is stored as "<null>" to keep it apart from an empty
  // string.
  static StringCall Record(ScriptedHiiString& strings, const char* member, EFI_HII_HANDLE handle,
                           EFI_STRING_ID id, const CHAR8* language, const CHAR16* text,
                           bool language_name_given, bool font_info_given) {
    StringCall call{member, handle, id, language == nullptr ? "<null>" : language,
                    text == nullptr ? u"<null>" : std::u16string(text), language_name_given,
                    font_info_given};
    strings.calls.push_back(call);
    // Returned by value, so the caller's copy does not depend on the vector, whose elements move
    // when it grows.
    return call;
  }

  static EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL* This,
                                     EFI_HII_HANDLE PackageList, EFI_STRING_ID* StringId,
                                     const CHAR8* Language, const CHAR16* LanguageName,
                                     const CHAR16* String, const EFI_FONT_INFO* StringFontInfo) {
    ScriptedHiiString& strings = Strings(This);
    // The id is read before the callback runs, so the log holds the value on entry and not the
    // assigned one. StringId must therefore point to a valid id.
    const StringCall call = Record(strings, "NewString", PackageList, *StringId, Language, String,
                                   LanguageName != nullptr, StringFontInfo != nullptr);
    if (!strings.new_string) {
      ADD_FAILURE() << "unexpected NewString";
      return EFI_UNSUPPORTED;
    }
    return strings.new_string(call, StringId);
  }

  static EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL* This,
                                     EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                     const CHAR8* Language, const CHAR16* String,
                                     const EFI_FONT_INFO* StringFontInfo) {
    ScriptedHiiString& strings = Strings(This);
    // SetString has no language name parameter, so that flag is always false here.
    const StringCall call = Record(strings, "SetString", PackageList, StringId, Language, String,
                                   false, StringFontInfo != nullptr);
    if (!strings.set_string) {
      ADD_FAILURE() << "unexpected SetString";
      return EFI_UNSUPPORTED;
    }
    return strings.set_string(call);
  }

  static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This,
                                        EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                        UINTN* LanguagesSize) {
    ScriptedHiiString& strings = Strings(This);
    // Language, text and id keep their defaults. A caller that first asks for the size and then
    // for the list leaves two records.
    StringCall call;
    call.member = "GetLanguages";
    call.handle = PackageList;
    strings.calls.push_back(call);
    if (!strings.get_languages) {
      ADD_FAILURE() << "unexpected GetLanguages";
      return EFI_UNSUPPORTED;
    }
    return strings.get_languages(PackageList, Languages, LanguagesSize);
  }

  static EFI_STATUS EFIAPI UnexpectedStringCall() {
    ADD_FAILURE() << "unexpected HII string call";
    return EFI_UNSUPPORTED;
  }
};

ScriptedHiiDatabase::ScriptedHiiDatabase() {
  EFI_HII_DATABASE_PROTOCOL& p = table_.protocol;
  p.NewPackageList = &ScriptedShims::NewPackageList;
  p.RemovePackageList = &ScriptedShims::RemovePackageList;
  p.UpdatePackageList = &ScriptedShims::UpdatePackageList;
  p.ListPackageLists = &ScriptedShims::ListPackageLists;
  p.ExportPackageLists = &ScriptedShims::ExportPackageLists;
  // These entries share one type, so the loop can set them through pointers. Filling them turns a
  // stray call into a test failure instead of a jump through an unset pointer.
  for (EFI_UNUSED_SERVICE* entry :
       {&p.RegisterPackageNotify, &p.UnregisterPackageNotify, &p.FindKeyboardLayouts,
        &p.GetKeyboardLayout, &p.SetKeyboardLayout, &p.GetPackageListHandle}) {
    *entry = &ScriptedShims::UnexpectedDatabaseCall;
  }
  // self holds this object's address, so a copy of the object would still send its calls to the
  // original.
  table_.self = this;
}

void ScriptedHiiDatabase::ExportFrom(const Bytes* list, EFI_HII_HANDLE expected_handle) {
  // Only the pointer to the list is captured. The Bytes must outlive the callback, and later
  // changes to them show in the next export.
  export_lists = [list, expected_handle](EFI_HII_HANDLE handle, UINTN* size,
                                         EFI_HII_PACKAGE_LIST_HEADER* buffer) -> EFI_STATUS {
    EXPECT_EQ(handle, expected_handle);
    // For a list of 100 bytes, a first call with size 0 gets EFI_BUFFER_TOO_SMALL and size 100,
    // and a second call with 100 receives the copy. The first call does not touch the buffer, so
    // it may be null.
    if (*size < list->size()) {
      *size = list->size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, list->data(), list->size());
    *size = list->size();
    return EFI_SUCCESS;
  };
}

ScriptedHiiString::ScriptedHiiString() {
  EFI_HII_STRING_PROTOCOL& p = table_.protocol;
  p.NewString = &ScriptedShims::NewString;
  p.GetString = &ScriptedShims::GetString;
  p.SetString = &ScriptedShims::SetString;
  p.GetLanguages = &ScriptedShims::GetLanguages;
  p.GetSecondaryLanguages = &ScriptedShims::UnexpectedStringCall;
  table_.self = this;
}

void ScriptedHiiString::LanguagesFrom(std::string languages) {
  // The string is captured by value, so the caller's argument may go away.
  get_languages = [languages](EFI_HII_HANDLE, CHAR8* buffer, UINTN* size) -> EFI_STATUS {
    // The terminator counts: "en-US;fr-FR" has 11 characters and needs 12 bytes, and an empty list
    // still needs 1.
    const size_t needed = languages.size() + 1;
    if (*size < needed) {
      *size = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, languages.c_str(), needed);
    *size = needed;
    return EFI_SUCCESS;
  };
}

// --- The fixture ---------------------------------------------------------------------------------

HiiLibraryTest::HiiLibraryTest() {
  sim::MachineDescription description;
  description.name = "hii-library-test";
  description.mp_services_present = false;
  firmware_ = std::make_unique<sim::SimulatedFirmware>(description, nullptr);
}

HiiLibraryTest::~HiiLibraryTest() = default;

void HiiLibraryTest::SetUp() {
  // The firmware is built in the constructor but becomes the active one only here, until TearDown
  // resets this object.
  active_ = std::make_unique<sim::ScopedActiveFirmware>(*firmware_);
  saved_boot_services_ = gBS;
  saved_database_ = gHiiDatabase;
  saved_strings_ = gHiiString;
  gBS = firmware_->BootServices();
  // Both protocols start out null, so a test has to install the ones it uses and cannot pick up
  // those of an earlier test.
  gHiiDatabase = nullptr;
  gHiiString = nullptr;
  // Drops whatever was recorded before this point, which would otherwise be charged to this test.
  TakeAssertions();
}

// Each check adds a non-fatal failure, so one run reports all the problems and still reaches the
// restoring of the globals.
void HiiLibraryTest::TearDown() {
  for (const sim::PoolError& error : Pool().Errors()) {
    ADD_FAILURE() << "pool misuse: " << error.Describe();
  }
  for (const sim::PoolBlock& block : Pool().OtherTypeAllocations()) {
    ADD_FAILURE() << "allocation of type " << block.type << " instead of EfiBootServicesData";
  }
  // A test that leaves blocks allocated on purpose sets allow_live_blocks_; the checks on misuse
  // and on memory type still apply to it.
  if (!allow_live_blocks_) {
    EXPECT_EQ(LiveBlocks(), 0u) << "pool blocks left behind";
  }
  // Taking the list also empties it, so an unchecked assertion fails this test and not the next.
  const std::vector<std::string> unchecked = TakeAssertions();
  for (const std::string& text : unchecked) {
    ADD_FAILURE() << "assertion reported and not checked by the test: " << text;
  }
  gBS = saved_boot_services_;
  gHiiDatabase = saved_database_;
  gHiiString = saved_strings_;
  active_.reset();
}

size_t HiiLibraryTest::LiveBlocks() const { return firmware_->Pool().Statistics().live_blocks; }

// FailAllocation counts calls from the start of the pool, so the calls already made are added.
// After 5 allocations, k = 1 makes the sixth fail; k = 0 would name one that is already past.
void HiiLibraryTest::FailAllocationFromNow(uint64_t k) {
  Pool().FailAllocation(Pool().Statistics().allocation_calls + k);
}

}  // namespace zorvane::test
