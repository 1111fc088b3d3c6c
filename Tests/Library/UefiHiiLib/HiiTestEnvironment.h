// What the library's tests run on: the simulated firmware's pool behind gBS, a recorder in place
// of the debug facility, and scripted HII protocol tables whose answers each test sets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Firmware.h"
#include "Simulator/Firmware/SimulatedFirmware.h"
#include "Tests/Library/UefiHiiLib/IfrBytes.h"

namespace zorvane::test {

// The assertion texts reported since the last call, in order. The test program links this
// recorder instead of the facility's binding to the build's settings, so an assertion is
// recorded and execution goes on, as it does on firmware after a resumed breakpoint.
std::vector<std::string> TakeAssertions();

// A database table whose entries call the functions a test sets; unset entries fail the test.
class ScriptedHiiDatabase {
 public:
  ScriptedHiiDatabase();
  ScriptedHiiDatabase(const ScriptedHiiDatabase&) = delete;
  ScriptedHiiDatabase& operator=(const ScriptedHiiDatabase&) = delete;

  EFI_HII_DATABASE_PROTOCOL* Protocol() { return &table_.protocol; }

  std::function<EFI_STATUS(const EFI_HII_PACKAGE_LIST_HEADER*, EFI_HANDLE, EFI_HII_HANDLE*)>
      new_package_list;
  std::function<EFI_STATUS(EFI_HII_HANDLE, UINTN*, EFI_HII_PACKAGE_LIST_HEADER*)> export_lists;
  std::function<EFI_STATUS(EFI_HII_HANDLE, const EFI_HII_PACKAGE_LIST_HEADER*)> update_list;

  // Every call, by member name, in order.
  std::vector<std::string> calls;

  // Answers exports the way a database does, with two-call sizing, from `list` (which the
  // test may change between calls).
  void ExportFrom(const Bytes* list, EFI_HII_HANDLE expected_handle);

 private:
  struct Table {
    EFI_HII_DATABASE_PROTOCOL protocol;
    ScriptedHiiDatabase* self;
  };
  friend struct ScriptedShims;
  Table table_;
};

struct StringCall {
  std::string member;  // "NewString", "SetString" or "GetLanguages"
  EFI_HII_HANDLE handle = nullptr;
  EFI_STRING_ID id = 0;
  std::string language;
  std::u16string text;
  bool language_name_given = false;
  bool font_info_given = false;
};

class ScriptedHiiString {
 public:
  ScriptedHiiString();
  ScriptedHiiString(const ScriptedHiiString&) = delete;
  ScriptedHiiString& operator=(const ScriptedHiiString&) = delete;

  EFI_HII_STRING_PROTOCOL* Protocol() { return &table_.protocol; }

  std::function<EFI_STATUS(const StringCall&, EFI_STRING_ID* assigned_id)> new_string;
  std::function<EFI_STATUS(const StringCall&)> set_string;
  std::function<EFI_STATUS(EFI_HII_HANDLE, CHAR8*, UINTN*)> get_languages;

  std::vector<StringCall> calls;

  // Answers GetLanguages with two-call sizing from `languages` (its NUL included).
  void LanguagesFrom(std::string languages);

 private:
  struct Table {
    EFI_HII_STRING_PROTOCOL protocol;
    ScriptedHiiString* self;
  };
  friend struct ScriptedShims;
  Table table_;
};

// Points gBS at a simulated firmware's boot services for the test, and the HII protocol
// pointers at whatever the test chooses; restores them afterwards and checks that the pool
// saw no misuse and that every block was released.
class HiiLibraryTest : public ::testing::Test {
 protected:
  HiiLibraryTest();
  ~HiiLibraryTest() override;

  void SetUp() override;
  void TearDown() override;

  sim::SimulatedPool& Pool() { return firmware_->Pool(); }
  [[nodiscard]] size_t LiveBlocks() const;
  // Makes the k-th allocation from now on (1-based) fail.
  void FailAllocationFromNow(uint64_t k);

  void UseDatabase(EFI_HII_DATABASE_PROTOCOL* database) { gHiiDatabase = database; }
  void UseStrings(EFI_HII_STRING_PROTOCOL* strings) { gHiiString = strings; }

  // Blocks the test itself keeps across its end (none by default).
  bool allow_live_blocks_ = false;

 private:
  std::unique_ptr<sim::SimulatedFirmware> firmware_;
  std::unique_ptr<sim::ScopedActiveFirmware> active_;
  EFI_BOOT_SERVICES* saved_boot_services_ = nullptr;
  EFI_HII_DATABASE_PROTOCOL* saved_database_ = nullptr;
  EFI_HII_STRING_PROTOCOL* saved_strings_ = nullptr;
};

}  // namespace zorvane::test
