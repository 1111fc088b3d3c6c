// Setting one text in every language: the walk over the language list, tag by tag.
#include "Library/UefiHiiLib/HiiString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>

#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The scripted protocol only records and compares this handle, so no object has to stand behind
// it.
EFI_HII_HANDLE const kHandle = reinterpret_cast<EFI_HII_HANDLE>(0x4848);
// The id the scripted NewString hands out. The expected calls spell it as text ("SetString 8
// fr-FR"), so a new value here has to be carried into those strings too.
constexpr EFI_STRING_ID kAssignedId = 8;

// NewString and SetString both take their answer from refusals_, so a test picks the failing
// language by filling that map and leaves the handlers alone.
class SetPageStringTest : public HiiLibraryTest {
 protected:
  void SetUp() override {
    // The base SetUp goes first because it sets gHiiString to null, which would undo a protocol
    // installed earlier.
    HiiLibraryTest::SetUp();
    UseStrings(strings_.Protocol());
    strings_.LanguagesFrom("en-US;fr-FR");
    // The id is written only on success, so a refused language leaves the caller's variable as it
    // was.
    strings_.new_string = [this](const StringCall& call, EFI_STRING_ID* id) {
      const EFI_STATUS status = Refusal(call.language);
      if (!EFI_ERROR(status)) {
        *id = kAssignedId;
      }
      return status;
    };
    strings_.set_string = [this](const StringCall& call) { return Refusal(call.language); };
  }

  // A language without an entry is accepted. The empty tag is an ordinary key, which lets a case
  // refuse just the gap in "en-US;;fr-FR".
  EFI_STATUS Refusal(const std::string& language) const {
    const auto found = refusals_.find(language);
    return found == refusals_.end() ? EFI_SUCCESS : found->second;
  }

  // The string calls in order, as "NewString en-US" or "SetString 8 fr-FR".
  std::vector<std::string> StringCalls() const {
    // GetLanguages is left out, so tests that must rule it out look at strings_.calls instead. An
    // empty tag shows as a trailing space, as in "SetString 6 ".
    std::vector<std::string> calls;
    for (const StringCall& call : strings_.calls) {
      if (call.member == "NewString") {
        calls.push_back("NewString " + call.language);
      } else if (call.member == "SetString") {
        calls.push_back("SetString " + std::to_string(call.id) + " " + call.language);
      }
    }
    return calls;
  }

  ScriptedHiiString strings_;
  std::map<std::string, EFI_STATUS> refusals_;
};

// A string_id of 0 asks for a new string, any other value sets that existing one. An
// expected_result of 0 means that a call was refused or that there was no tag to call for.
struct WalkCase {
  const char* name;
  std::string package_languages;
  EFI_STRING_ID string_id;
  std::map<std::string, EFI_STATUS> refusals;
  std::vector<std::string> expected_calls;
  EFI_STRING_ID expected_result;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }
};

class LanguageWalkTest : public SetPageStringTest,
                         public ::testing::WithParamInterface<WalkCase> {};

TEST_P(LanguageWalkTest, CallsTheStringServicePerTag) {
  const WalkCase& c = GetParam();
  // The list and the refusals replace what SetUp left. That works after SetUp because the handlers
  // look into refusals_ at the time of each call.
  strings_.LanguagesFrom(c.package_languages);
  refusals_ = c.refusals;
  EXPECT_EQ(SetPageString(kHandle, c.string_id, u"CPU0", nullptr), c.expected_result);
  EXPECT_THAT(StringCalls(), ElementsAreArray(c.expected_calls));
  for (const StringCall& call : strings_.calls) {
    EXPECT_EQ(call.handle, kHandle);
    // A GetLanguages record carries no text, so only its handle can be compared.
    if (call.member != "GetLanguages") {
      EXPECT_EQ(call.text, u"CPU0");
      EXPECT_FALSE(call.language_name_given);
      EXPECT_FALSE(call.font_info_given);
    }
  }
}

// In RefusedEmptyTagStopsTheWalk, NewString for en-US yields 8, SetString 8 for the empty tag is
// refused, and the result is 0 with fr-FR never reached. A separator at the very end opens no
// further tag, yet ";" alone still counts as one empty tag in front of it. The names become test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageWalkTest,
    ::testing::Values(
        WalkCase{"NewIdInTheFirstLanguageThenSetInTheSecond",
                 "en-US;fr-FR",
                 0,
                 {},
                 {"NewString en-US", "SetString 8 fr-FR"},
                 kAssignedId},
        WalkCase{"ExistingIdSetInEveryLanguage",
                 "en-US;fr-FR",
                 6,
                 {},
                 {"SetString 6 en-US", "SetString 6 fr-FR"},
                 6},
        WalkCase{"TrailingSeparatorMakesNoCallForAnEmptyTag",
                 "en-US;fr-FR;",
                 6,
                 {},
                 {"SetString 6 en-US", "SetString 6 fr-FR"},
                 6},
        WalkCase{"EmptyTagBetweenTwoSeparatorsIsPassedOn",
                 "en-US;;fr-FR",
                 6,
                 {},
                 {"SetString 6 en-US", "SetString 6 ", "SetString 6 fr-FR"},
                 6},
        WalkCase{"RefusedEmptyTagStopsTheWalk",
                 "en-US;;fr-FR",
                 0,
                 {{"", EFI_INVALID_LANGUAGE}},
                 {"NewString en-US", "SetString 8 "},
                 0},
        WalkCase{"FailureInTheSecondLanguageAfterANewString",
                 "en-US;fr-FR",
                 0,
                 {{"fr-FR", EFI_OUT_OF_RESOURCES}},
                 {"NewString en-US", "SetString 8 fr-FR"},
                 0},
        WalkCase{"FailedNewStringStopsBeforeTheSecondLanguage",
                 "en-US;fr-FR",
                 0,
                 {{"en-US", EFI_NOT_FOUND}},
                 {"NewString en-US"},
                 0},
        WalkCase{"SingleLanguage", "fr-FR", 0, {}, {"NewString fr-FR"}, kAssignedId},
        WalkCase{"EmptyListMakesNoCall", "", 0, {}, {}, 0},
        WalkCase{"OnlyASeparatorIsOneEmptyTag", ";", 6, {}, {"SetString 6 "}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetPageStringTest, ExplicitListIsUsedAndLeftUnchanged) {
  // A writable array rather than a literal, so that cutting the list apart in place would show up
  // in the comparison below.
  char list[] = "fr-FR;en-US";
  EXPECT_EQ(SetPageString(kHandle, 0, u"CPU0", list), kAssignedId);
  EXPECT_STREQ(list, "fr-FR;en-US");
  EXPECT_THAT(StringCalls(), ElementsAre("NewString fr-FR", "SetString 8 en-US"));
  EXPECT_EQ(strings_.calls.size(), 2u) << "no GetLanguages call";
}

// An empty list is not the same as a null one: it does not fall back to GetLanguages, and the
// result is 0 although id 6 was passed in.
TEST_F(SetPageStringTest, ExplicitEmptyListMakesNoCall) {
  EXPECT_EQ(SetPageString(kHandle, 6, u"CPU0", ""), 0);
  EXPECT_THAT(strings_.calls, IsEmpty());
}

TEST_F(SetPageStringTest, NoLanguageListMeansNoStringCall) {
  // This error is not EFI_BUFFER_TOO_SMALL, so there is no size to retry with. The GetLanguages
  // call itself is recorded, hence the check on StringCalls() alone.
  strings_.get_languages = [](EFI_HII_HANDLE, CHAR8*, UINTN*) { return EFI_NOT_FOUND; };
  EXPECT_EQ(SetPageString(kHandle, 0, u"CPU0", nullptr), 0);
  EXPECT_THAT(StringCalls(), IsEmpty());
}

TEST_F(SetPageStringTest, ShortMemoryForTheCopyMeansNoStringCall) {
  // With an explicit list, the next allocation is the copy of that list. No call at all is
  // recorded, which shows that the copy is made before the first tag is handled.
  FailAllocationFromNow(1);
  EXPECT_EQ(SetPageString(kHandle, 0, u"CPU0", "en-US;fr-FR"), 0);
  EXPECT_THAT(strings_.calls, IsEmpty());
}

TEST_F(SetPageStringTest, NullArgumentsAreReportedAndPassedOn) {
  strings_.set_string = [](const StringCall&) { return EFI_INVALID_PARAMETER; };
  EXPECT_EQ(SetPageString(nullptr, 6, nullptr, "en-US"), 0);
  // The recorder returns to its caller, so the call still goes out after both reports. Taking the
  // assertions here also empties the list, which TearDown would otherwise report as failures. The
  // null text reads "<null>" because the recorder writes it that way.
  EXPECT_THAT(TakeAssertions(),
              ElementsAre("HiiHandle != ((void *) 0)", "String != ((void *) 0)"));
  ASSERT_EQ(strings_.calls.size(), 1u);
  EXPECT_EQ(strings_.calls[0].handle, nullptr);
  EXPECT_EQ(strings_.calls[0].text, u"<null>");
}

// --- On the simulated HII database ------------------------------------------------------------

class SetPageStringOnSimulatedDatabaseTest : public HiiLibraryTest {
 protected:
  void SetUp() override {
    HiiLibraryTest::SetUp();
    UseStrings(hii_.StringProtocol());
    const Bytes list = PagePackageList();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // handle_.
    ASSERT_EQ(hii_.NewPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()),
                                  nullptr, &handle_),
              EFI_SUCCESS);
  }

  // An absent string gives an empty optional, which compares unequal to every text, the empty one
  // included.
  std::optional<std::u16string> Text(EFI_STRING_ID id, const char* language) const {
    return hii_.GetString(handle_, id, language);
  }

  sim::SimulatedHiiDatabase hii_;
  EFI_HII_HANDLE handle_ = nullptr;
};

TEST_F(SetPageStringOnSimulatedDatabaseTest, NewLineHasOneIdWithTheSameTextInBothLanguages) {
  // The null list makes the walk ask the database for its languages, so both translations receive
  // the line under one id.
  const EFI_STRING_ID first = SetPageString(handle_, 0, u"CPU0", nullptr);
  const EFI_STRING_ID second = SetPageString(handle_, 0, u"CPUID: 000906EA", nullptr);
  EXPECT_EQ(first, 8) << "one past the page's last stored string";
  EXPECT_EQ(second, 9);
  for (const char* language : {"en-US", "fr-FR"}) {
    EXPECT_EQ(Text(first, language), u"CPU0") << language;
    EXPECT_EQ(Text(second, language), u"CPUID: 000906EA") << language;
  }
}

TEST_F(SetPageStringOnSimulatedDatabaseTest, StoredStringSixIsReplacedInBothLanguages) {
  EXPECT_EQ(SetPageString(handle_, 6, u"Total CPU Number: 4", nullptr), 6);
  EXPECT_EQ(Text(6, "en-US"), u"Total CPU Number: 4");
  EXPECT_EQ(Text(6, "fr-FR"), u"Total CPU Number: 4");
  EXPECT_EQ(Text(7, "en-US"), u"") << "its neighbour is untouched";
}

TEST_F(SetPageStringOnSimulatedDatabaseTest, FailureInTheSecondLanguageKeepsTheFirst) {
  hii_.FailLanguage(sim::HiiOperation::SetString, "fr-FR", EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(SetPageString(handle_, 0, u"CPU0", nullptr), 0);
  EXPECT_EQ(Text(8, "en-US"), u"CPU0") << "the string created in the first language stays";
  // This holds whether id 8 is missing in fr-FR or present with another text; the test does not
  // tell the two apart.
  EXPECT_NE(Text(8, "fr-FR"), u"CPU0");
}

TEST_F(SetPageStringOnSimulatedDatabaseTest, UnknownLanguageInAnExplicitListIsRefused) {
  // en-US is already changed when de-DE is refused. Nothing is rolled back, so a result of 0 does
  // not mean that the strings are unchanged.
  EXPECT_EQ(SetPageString(handle_, 6, u"Total CPU Number: 4", "en-US;de-DE;fr-FR"), 0);
  EXPECT_EQ(Text(6, "en-US"), u"Total CPU Number: 4");
  EXPECT_EQ(Text(6, "fr-FR"), u"") << "the walk stopped at de-DE";
}

}  // namespace
}  // namespace zorvane::test
