// A simulated HII database with the processor page's package list registered through the
// protocol table, as the driver registers it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Tests/Simulator/Hii/HiiTestData.h"
#include "Tests/Simulator/Hii/PagePackageList.h"

namespace zorvane::sim::test {

// Registers a page package list in a fresh simulated database before each test and gives the tests
// short calls for changing and reading it. SetUp builds the bytes, registers them through the
// protocol table and keeps the returned handle; the helpers then pass that handle on. A failed
// ASSERT in SetUp makes the test body be skipped, so tests can rely on a valid handle. page_ keeps
// the registered bytes as the reference for later exports.
class HiiDatabaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = PagePackageList();
    ASSERT_EQ(Database()->NewPackageList(Database(), AsList(page_), nullptr, &page_handle_),
              EFI_SUCCESS);
    ASSERT_NE(page_handle_, nullptr);
  }

  EFI_HII_DATABASE_PROTOCOL* Database() { return hii_.DatabaseProtocol(); }
  EFI_HII_STRING_PROTOCOL* Strings() { return hii_.StringProtocol(); }

  EFI_STATUS NewString(const char* language, const char16_t* text, EFI_STRING_ID* id) {
    return Strings()->NewString(Strings(), page_handle_, id, language, nullptr, text, nullptr);
  }
  EFI_STATUS SetString(EFI_STRING_ID id, const char* language, const char16_t* text) {
    return Strings()->SetString(Strings(), page_handle_, id, language, text, nullptr);
  }
  // The string through the protocol's two-call sizing; the status when it is not there.
  std::u16string ReadString(EFI_STRING_ID id, const char* language, EFI_STATUS* status) {
    // A size of 0 with a non-null buffer asks for the size in bytes. "CPU0" reports 10, so 5 units
    // are fetched and the last, the NUL, is cut off. An empty string reports 2 and comes back
    // empty, so only the status tells it from an absent one.
    UINTN size = 0;
    CHAR16 probe = 0;
    *status = Strings()->GetString(Strings(), language, page_handle_, id, &probe, &size, nullptr);
    if (*status != EFI_BUFFER_TOO_SMALL) {
      return {};
    }
    std::u16string text(size / sizeof(CHAR16), u'\0');
    *status = Strings()->GetString(Strings(), language, page_handle_, id, text.data(), &size,
                                   nullptr);
    text.resize(size / sizeof(CHAR16) - 1);
    return text;
  }
  std::string LanguageList() {
    UINTN size = 0;
    CHAR8 probe = 0;
    if (Strings()->GetLanguages(Strings(), page_handle_, &probe, &size) != EFI_BUFFER_TOO_SMALL) {
      // The marker cannot equal a list of language tags, so a comparison in the test fails and
      // shows which of the two calls went wrong.
      return "<sizing failed>";
    }
    std::string list(size, '\0');
    if (Strings()->GetLanguages(Strings(), page_handle_, list.data(), &size) != EFI_SUCCESS) {
      return "<fetch failed>";
    }
    list.resize(size - 1);
    return list;
  }
  Bytes ExportPage() {
    auto bytes = hii_.Export(page_handle_);
    return bytes ? *bytes : Bytes{};
  }

  SimulatedHiiDatabase hii_;
  Bytes page_;
  EFI_HII_HANDLE page_handle_ = nullptr;
};

}  // namespace zorvane::sim::test
