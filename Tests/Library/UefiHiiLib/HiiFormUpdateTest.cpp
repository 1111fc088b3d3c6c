// The form section update, on a scripted database that serves one package list and takes back
// what the update hands it: placement of the section, the matching rules, malformed exports,
// and every failure of the export, the allocations and the update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "Library/UefiHiiLib/HiiLib.h"
#include "Library/UefiHiiLib/HiiOpCodeBuffer.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Library/UefiHiiLib/HiiString.h"
#include "Tests/Library/UefiHiiLib/HiiTestEnvironment.h"

namespace zorvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The value only has to be recognisable: the scripted update checks that it gets this same handle
// back.
EFI_HII_HANDLE const kHandle = reinterpret_cast<EFI_HII_HANDLE>(0x4848);
constexpr EFI_GUID kOtherFormSetGuid = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};
constexpr EFI_FORM_ID kOtherFormId = 0x2222;

// Builds the bytes expected between the labels. It uses the same help and second text ids (7, 7)
// as StartHandle, so the two agree byte for byte; three prompts give 3 * 8 = 24 bytes.
Bytes Texts(std::initializer_list<EFI_STRING_ID> prompts) {
  Bytes section;
  for (EFI_STRING_ID prompt : prompts) {
    const Bytes text = TextOp(prompt, 7, 7);
    section.insert(section.end(), text.begin(), text.end());
  }
  return section;
}

// stored_ is both what the database exports and where an accepted update lands, so a second update
// in the same test works on the result of the first. Tests replace stored_ to serve another list.
class UpdateFormSectionTest : public HiiLibraryTest {
 protected:
  void SetUp() override {
    HiiLibraryTest::SetUp();
    UseDatabase(database_.Protocol());
    // The database gets the address of stored_, not its contents, so a list assigned later in a
    // test is the one exported.
    database_.ExportFrom(&stored_, kHandle);
    database_.update_list = [this](EFI_HII_HANDLE handle,
                                   const EFI_HII_PACKAGE_LIST_HEADER* list) {
      EXPECT_EQ(handle, kHandle);
      // The status is read when the update arrives, so a test can set it after SetUp. An error
      // leaves stored_ as it was, which lets tests compare it with a copy taken before.
      if (!EFI_ERROR(update_status_)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(list);
        // The bytes are copied because the list belongs to the library, which releases it before
        // UpdateFormSection returns. The length comes from the list's own header, so a wrong total
        // shows up in the comparison.
        stored_.assign(bytes, bytes + list->PackageLength);
      }
      return update_status_;
    };
    stored_ = PagePackageList();
  }

  // The update does not take over the handles it is given, so they are freed here, ahead of the
  // base fixture's own teardown. This is what allows tests to pass freshly made handles straight
  // into a call.
  void TearDown() override {
    for (OpCodeHandle handle : handles_) {
      FreeOpCodeBuffer(handle);
    }
    HiiLibraryTest::TearDown();
  }

  // A handle that starts with `label` and holds a TEXT statement per prompt behind it.
  OpCodeHandle StartHandle(uint16_t label, std::initializer_list<EFI_STRING_ID> prompts = {},
                           bool scope = false) {
    OpCodeHandle handle = NewLabelHandle(label, scope);
    for (EFI_STRING_ID prompt : prompts) {
      // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
      EXPECT_NE(AppendTextOpCode(handle, prompt, 7, 7), nullptr);
    }
    return handle;
  }

  OpCodeHandle NewLabelHandle(uint16_t label, bool scope = false) {
    OpCodeHandle handle = NewOpCodeBuffer();
    EXPECT_NE(handle, nullptr);
    // Recorded before the label is appended, so the buffer is still freed if the append fails.
    handles_.push_back(handle);
    // The temporary that LabelOp returns lives until the end of this full expression, so the
    // pointer stays valid for the whole call but no longer.
    UINT8* opcode = AppendGuidOpCode(handle, &IfrExtensionGuid, LabelOp(label).data(),
                                     sizeof(EFI_IFR_GUID_LABEL));
    EXPECT_NE(opcode, nullptr);
    if (scope) {
      // Byte 1 of an opcode header holds the length in its low seven bits and the scope bit on
      // top. Setting it in the appended opcode changes the anchor without changing its length.
      opcode[1] |= EFI_IFR_SCOPE_BIT;
    }
    return handle;
  }

  // A start handle whose section behind the label is `size` bytes (at least 8): one filler
  // opcode of 8 to 15 bytes, then TEXT statements, reserved in one piece.
  OpCodeHandle StartHandleWithSectionOf(size_t size) {
    OpCodeHandle handle = NewLabelHandle(kPageStartLabel);
    UINT8* section = ReserveOpCodeSpace(handle, static_cast<UINT32>(size));
    EXPECT_NE(section, nullptr);
    // Takes up the remainder so that what follows is a whole number of 8-byte TEXT statements. For
    // size 21 the filler is 8 + 5 = 13 bytes and one statement fills the other 8; for size 8 the
    // filler is the whole section.
    const size_t filler = 8 + size % 8;
    std::memset(section, 0, filler);
    section[0] = EFI_IFR_SUBTITLE_OP;
    // At most 15, so the value stays clear of the scope bit in the same byte.
    section[1] = static_cast<UINT8>(filler);
    const Bytes text = TextOp(7, 7, 7);
    // Ends exactly at size, because the space left behind the filler is a multiple of the
    // statement's length. A size below 8 would already have let the filler run past the reserved
    // space.
    for (size_t at = filler; at < size; at += text.size()) {
      std::memcpy(section + at, text.data(), text.size());
    }
    return handle;
  }

  EFI_STATUS UpdatePage(OpCodeHandle start, OpCodeHandle end) {
    return UpdateFormSection(kHandle, &kPageFormSetGuid, kPageFormId, start, end);
  }

  ScriptedHiiDatabase database_;
  Bytes stored_;
  // What the scripted database answers to UpdatePackageList; an error also keeps it from storing
  // the list.
  EFI_STATUS update_status_ = EFI_SUCCESS;
  // Every handle a test makes, for TearDown. Each one accounts for two live pool blocks, which is
  // where the leak checks get 2 * handles_.size().
  std::vector<OpCodeHandle> handles_;
};

TEST_F(UpdateFormSectionTest, StatementsLandBetweenTheAdjacentLabels) {
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8, 9, 10}), NewLabelHandle(kPageEndLabel)),
            EFI_SUCCESS);
  // The first export asks for the size with no buffer, the second fills a buffer of that size, and
  // the new list then goes back in a single update.
  EXPECT_THAT(database_.calls,
              ElementsAre("ExportPackageLists", "ExportPackageLists", "UpdatePackageList"));
  // Both labels stay; the form package and the list grow by exactly the 24 inserted bytes.
  EXPECT_EQ(stored_, PagePackageList(Texts({8, 9, 10})));
  EXPECT_EQ(PackageListLength(stored_), 641u + 24u);
  // Package 2 is the form package, behind the two string packages. The package length and the list
  // length are separate fields, and both have to grow.
  EXPECT_EQ(SplitPackages(stored_)[2].size(), 157u + 24u);
  EXPECT_EQ(LiveBlocks(), 2u * handles_.size()) << "only the caller's handles remain";
}

// What lies between the labels is replaced, not added to, so prompts 8, 9 and 10 are gone. The
// same end handle serves both updates, which shows that an update leaves it usable.
TEST_F(UpdateFormSectionTest, SecondUpdateReplacesTheFirst) {
  OpCodeHandle end = NewLabelHandle(kPageEndLabel);
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8, 9, 10}), end), EFI_SUCCESS);
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {20, 21}), end), EFI_SUCCESS);
  EXPECT_EQ(stored_, PagePackageList(Texts({20, 21})));
}

// The label in the start handle is only the anchor. With nothing behind it the new section is
// empty, and the list returns to its first state byte for byte.
TEST_F(UpdateFormSectionTest, StartHandleWithOnlyItsLabelRemovesTheSection) {
  OpCodeHandle end = NewLabelHandle(kPageEndLabel);
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8, 9, 10}), end), EFI_SUCCESS);
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel), end), EFI_SUCCESS);
  EXPECT_EQ(stored_, PagePackageList());
}

// Without an end label nothing marks old content for removal, so earlier sections stay and move
// back. The newest comes first: 30, then 8 and 9.
TEST_F(UpdateFormSectionTest, WithoutEndHandleEachUpdateInsertsDirectlyBehindTheStartLabel) {
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8, 9}), nullptr), EFI_SUCCESS);
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {30}), nullptr), EFI_SUCCESS);
  EXPECT_EQ(stored_, PagePackageList(Texts({30, 8, 9})));
}

// The first pair of labels takes the statement, and the second pair in the same form is copied as
// it stands. The limit holds within one form package; several packages can each be rewritten.
TEST_F(UpdateFormSectionTest, OnlyTheFirstMatchingStartLabelIsUsed) {
  stored_ = PackageList(kPageFormSetGuid,
                        {FormPackage({FormSetOp(kPageFormSetGuid), FormOp(kPageFormId),
                                      LabelOp(kPageStartLabel), LabelOp(kPageEndLabel),
                                      LabelOp(kPageStartLabel), LabelOp(kPageEndLabel), EndOp(),
                                      EndOp()}),
                         EndPackage()});
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_SUCCESS);
  EXPECT_EQ(stored_,
            PackageList(kPageFormSetGuid,
                        {FormPackage({FormSetOp(kPageFormSetGuid), FormOp(kPageFormId),
                                      LabelOp(kPageStartLabel), TextOp(8, 7, 7),
                                      LabelOp(kPageEndLabel), LabelOp(kPageStartLabel),
                                      LabelOp(kPageEndLabel), EndOp(), EndOp()}),
                         EndPackage()}));
}

// --- Which labels match --------------------------------------------------------------------------

struct MatchCase {
  const char* name;
  Bytes form_package;  // stored with the page's string packages, ahead of the end package
  // Null accepts a form set with any GUID.
  const EFI_GUID* form_set_guid;
  // Sets the scope bit in the start handle's label, while the stored label is set up separately in
  // form_package.
  bool start_anchor_scope;
  // Empty works as the marker because a rewritten package always has at least a header.
  Bytes expected_package;  // the rewritten form package; empty: EFI_NOT_FOUND
  friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

class LabelMatchTest : public UpdateFormSectionTest,
                       public ::testing::WithParamInterface<MatchCase> {};

// The string package in front checks that packages of other types pass through an update
// unchanged. Where no section is found, the status alone is not enough: the call list shows that
// no update was sent.
TEST_P(LabelMatchTest, RewritesOnlyTheNamedForm) {
  const MatchCase& c = GetParam();
  stored_ = PackageList(kPageFormSetGuid, {PageEnglishStrings(), c.form_package, EndPackage()});
  const Bytes before = stored_;
  const EFI_STATUS status =
      UpdateFormSection(kHandle, c.form_set_guid, kPageFormId,
                        StartHandle(kPageStartLabel, {8}, c.start_anchor_scope),
                        NewLabelHandle(kPageEndLabel));
  if (c.expected_package.empty()) {
    EXPECT_EQ(status, EFI_NOT_FOUND);
    EXPECT_THAT(database_.calls, ElementsAre("ExportPackageLists", "ExportPackageLists"));
    EXPECT_EQ(stored_, before);
  } else {
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(stored_,
              PackageList(kPageFormSetGuid, {PageEnglishStrings(), c.expected_package,
                                             EndPackage()}));
  }
}

// Adds the form set opcode and the END that closes it. The caller supplies the END of each form,
// so a case can put labels behind a form's end or leave them between two forms.
Bytes FormSetWith(const EFI_GUID& guid, std::initializer_list<Bytes> form) {
  Bytes opcodes = Concat({FormSetOp(guid), Concat(form), EndOp()});
  return Package(EFI_HII_PACKAGE_FORMS, opcodes);
}

const Bytes kStart = LabelOp(kPageStartLabel);
const Bytes kEnd = LabelOp(kPageEndLabel);
// The same bytes as the statement that StartHandle appends for prompt 8, so an expected package is
// the stored one with this put directly behind kStart.
const Bytes kStatement = TextOp(8, 7, 7);

// Labels are compared with the anchor as whole opcodes, so a scope bit on one side alone prevents
// a match. The form in force is the last FORM or FORM_MAP passed: its END does not close it, but
// the next form opcode does. A start label without a matching end label leaves the package
// unchanged. In the last case prompts 50 and 51 and the label 0x7777 between the two labels are
// dropped, while prompt 52 behind the end label stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelMatchTest,
    ::testing::Values(
        MatchCase{"MissingEndLabel",
                  FormSetWith(kPageFormSetGuid, {FormOp(kPageFormId), kStart, EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"LabelsOnlyInAnotherForm",
                  FormSetWith(kPageFormSetGuid,
                              {FormOp(kPageFormId), TextOp(6, 7, 7), EndOp(),
                               FormOp(kOtherFormId), kStart, kEnd, EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"FormOnlyInAnotherFormSet",
                  FormSetWith(kOtherFormSetGuid, {FormOp(kPageFormId), kStart, kEnd, EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"NullFormSetGuidMatchesAnyFormSet",
                  FormSetWith(kOtherFormSetGuid, {FormOp(kPageFormId), kStart, kEnd, EndOp()}),
                  nullptr, false,
                  FormSetWith(kOtherFormSetGuid,
                              {FormOp(kPageFormId), kStart, kStatement, kEnd, EndOp()})},
        MatchCase{"StoredLabelWithScopeBitDoesNotMatch",
                  FormSetWith(kPageFormSetGuid,
                              {FormOp(kPageFormId), LabelOp(kPageStartLabel, true), kEnd,
                               EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"AnchorWithScopeBitDoesNotMatchTheStoredLabel",
                  FormSetWith(kPageFormSetGuid, {FormOp(kPageFormId), kStart, kEnd, EndOp()}),
                  &kPageFormSetGuid, true, {}},
        MatchCase{"StoredEndLabelWithScopeBitIsNoEnd",
                  FormSetWith(kPageFormSetGuid,
                              {FormOp(kPageFormId), kStart, LabelOp(kPageEndLabel, true),
                               EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"LabelNumberStoredHighByteFirst",
                  FormSetWith(kPageFormSetGuid,
                              {FormOp(kPageFormId), LabelOp(0x3412), kEnd, EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"StartLabelAfterTheFormsEndBeforeTheNextFormStillMatches",
                  FormSetWith(kPageFormSetGuid, {FormOp(kPageFormId), TextOp(6, 7, 7), EndOp(),
                                                 kStart, kEnd, FormOp(kOtherFormId), EndOp()}),
                  &kPageFormSetGuid, false,
                  FormSetWith(kPageFormSetGuid,
                              {FormOp(kPageFormId), TextOp(6, 7, 7), EndOp(), kStart, kStatement,
                               kEnd, FormOp(kOtherFormId), EndOp()})},
        MatchCase{"StartLabelAfterTheNextFormDoesNotMatch",
                  FormSetWith(kPageFormSetGuid, {FormOp(kPageFormId), EndOp(),
                                                 FormOp(kOtherFormId), kStart, kEnd, EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"FormMapNamesTheForm",
                  FormSetWith(kPageFormSetGuid, {FormMapOp(kPageFormId), kStart, kEnd, EndOp()}),
                  &kPageFormSetGuid, false,
                  FormSetWith(kPageFormSetGuid,
                              {FormMapOp(kPageFormId), kStart, kStatement, kEnd, EndOp()})},
        MatchCase{"LabelBeforeAnyFormDoesNotMatch",
                  FormSetWith(kPageFormSetGuid, {kStart, kEnd, FormOp(kPageFormId), EndOp()}),
                  &kPageFormSetGuid, false, {}},
        MatchCase{"SectionBetweenDistantLabelsIsDropped",
                  FormSetWith(kPageFormSetGuid,
                              {FormOp(kPageFormId), kStart, TextOp(50, 7, 7), TextOp(51, 7, 7),
                               LabelOp(0x7777), kEnd, TextOp(52, 7, 7), EndOp()}),
                  &kPageFormSetGuid, false,
                  FormSetWith(kPageFormSetGuid, {FormOp(kPageFormId), kStart, kStatement, kEnd,
                                                 TextOp(52, 7, 7), EndOp()})}),
    [](const auto& info) { return std::string(info.param.name); });

// The missing form package is found only by walking the exported list, so both exports take place
// before the answer.
TEST_F(UpdateFormSectionTest, NoFormPackageIsNotFound) {
  stored_ = PackageList(kPageFormSetGuid, {PageEnglishStrings(), EndPackage()});
  EXPECT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_NOT_FOUND);
  EXPECT_THAT(database_.calls, ElementsAre("ExportPackageLists", "ExportPackageLists"));
}

// The 200 prompts from 100 to 299 make a section of 1600 bytes, and two rewrites need 3200. The
// two form packages hold 157 bytes each, so a new list with room for a single section would be
// overrun by the second.
TEST_F(UpdateFormSectionTest, EveryFormPackageHoldingTheSectionIsRewrittenWithRoomForAll) {
  // A start handle larger than both form packages together: room for one rewrite would not do.
  std::vector<EFI_STRING_ID> prompts;
  OpCodeHandle start = StartHandle(kPageStartLabel);
  for (EFI_STRING_ID prompt = 100; prompt < 300; ++prompt) {
    ASSERT_NE(AppendTextOpCode(start, prompt, 7, 7), nullptr);
    prompts.push_back(prompt);
  }
  Bytes section;
  for (EFI_STRING_ID prompt : prompts) {
    const Bytes text = TextOp(prompt, 7, 7);
    section.insert(section.end(), text.begin(), text.end());
  }
  // The string package between the two form packages checks that the copy resumes at the right
  // place after a rewrite and that the packages keep their order.
  stored_ = PackageList(kPageFormSetGuid, {PageFormPackage(), PageEnglishStrings(),
                                           PageFormPackage(), EndPackage()});
  ASSERT_EQ(UpdatePage(start, NewLabelHandle(kPageEndLabel)), EFI_SUCCESS);
  EXPECT_EQ(stored_, PackageList(kPageFormSetGuid, {PageFormPackage(section), PageEnglishStrings(),
                                                    PageFormPackage(section), EndPackage()}));
}

// The first package has the right form id and both labels but belongs to another form set. One
// package that matches is enough for success, and the one that does not is kept byte for byte.
TEST_F(UpdateFormSectionTest, FormPackageWithoutTheSectionIsCopiedUnchanged) {
  const Bytes other =
      FormSetWith(kOtherFormSetGuid, {FormOp(kPageFormId), kStart, kEnd, EndOp()});
  stored_ = PackageList(kPageFormSetGuid, {other, PageFormPackage(), EndPackage()});
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_SUCCESS);
  EXPECT_EQ(stored_,
            PackageList(kPageFormSetGuid, {other, PageFormPackage(Texts({8})), EndPackage()}));
}

// --- Malformed exports ---------------------------------------------------------------------------

struct MalformedCase {
  const char* name;
  Bytes list;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedExportTest : public UpdateFormSectionTest,
                            public ::testing::WithParamInterface<MalformedCase> {};

// Unlike a missing section, a broken list gives EFI_INVALID_PARAMETER. It is found after the
// second export, when the walk begins, and no partly built list reaches the database.
TEST_P(MalformedExportTest, StopsWithoutTouchingTheDatabase) {
  stored_ = GetParam().list;
  EXPECT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_INVALID_PARAMETER);
  EXPECT_THAT(database_.calls, ElementsAre("ExportPackageLists", "ExportPackageLists"));
  EXPECT_EQ(stored_, GetParam().list);
}

// The page's list with its list length, or a byte of its form package, replaced.
Bytes WithListLength(Bytes list, uint32_t length) {
  // The list header starts with a 16-byte GUID, so its 32-bit length is at bytes 16 to 19, low
  // byte first.
  list[16] = static_cast<uint8_t>(length);
  list[17] = static_cast<uint8_t>(length >> 8);
  list[18] = static_cast<uint8_t>(length >> 16);
  list[19] = static_cast<uint8_t>(length >> 24);
  return list;
}

// Takes the opcodes as given, without closing the form or the form set, so a cut opcode can be the
// last thing in its package.
Bytes ListWithForm(std::initializer_list<Bytes> form_body) {
  return PackageList(kPageFormSetGuid,
                     {Package(EFI_HII_PACKAGE_FORMS, Concat(form_body)), EndPackage()});
}

// The raw bytes end the list with no end package behind them. A package header is a 24-bit length,
// low byte first, and then the type, here 0x02 for forms.
Bytes ListWithRawPackage(Bytes package_header) {
  return PackageList(kPageFormSetGuid, {PageEnglishStrings(), package_header});
}

// Puts the walk inside the page's form, so that a start label in a case matches and the search for
// the end label runs into the broken opcode behind it.
const Bytes kFormHead = Concat({FormSetOp(kPageFormSetGuid), FormOp(kPageFormId)});

// The lengths sit next to their limits: 19 is one below the 20-byte list header, 642 is one past
// the 641-byte export, and a package length of 3 is one below its 4-byte header. Opcode byte 0x80
// is a length of zero with the scope bit set, so the length has to be masked before it is tested.
// Opcode 0x5F claims 0x15 = 21 bytes where 3 are left. The cases behind the start label show that
// the search for the end label makes the same checks as the walk before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedExportTest,
    ::testing::Values(
        MalformedCase{"ListLengthBelowItsHeader", WithListLength(PagePackageList(), 19)},
        MalformedCase{"ListLengthPastTheExport", WithListLength(PagePackageList(), 642)},
        MalformedCase{"ListLengthFarPastTheExport", WithListLength(PagePackageList(), 0xFFFFFFFF)},
        MalformedCase{"PackageLengthZero", ListWithRawPackage({0x00, 0x00, 0x00, 0x02})},
        MalformedCase{"PackageLengthBelowItsHeader", ListWithRawPackage({0x03, 0x00, 0x00, 0x02})},
        MalformedCase{"PackageLengthPastTheList", ListWithRawPackage({0x08, 0x00, 0x00, 0x02})},
        MalformedCase{"PackageHeaderCutByTheListEnd", ListWithRawPackage({0x04, 0x00})},
        MalformedCase{"OpcodeLengthZero",
                      ListWithForm({kFormHead, Bytes{0x03, 0x00}, kStart, kEnd})},
        MalformedCase{"OpcodeLengthOne", ListWithForm({kFormHead, Bytes{0x03, 0x01}, kStart})},
        MalformedCase{"OpcodePastThePackageEnd",
                      ListWithForm({kFormHead, Bytes{0x03, 0x08, 0x00, 0x00}})},
        MalformedCase{"OpcodeHeaderCutByThePackageEnd", ListWithForm({kFormHead, Bytes{0x03}})},
        MalformedCase{"OpcodeLengthZeroBehindTheStartLabel",
                      ListWithForm({kFormHead, kStart, Bytes{0x03, 0x80}, kEnd})},
        MalformedCase{"OpcodePastThePackageEndBehindTheStartLabel",
                      ListWithForm({kFormHead, kStart, Bytes{0x5F, 0x15, 0x35}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFormSectionTest, ExportShorterThanAListHeaderIsMalformed) {
  // Ten bytes cannot hold the 20-byte list header, so its length field must not be read.
  stored_ = Bytes(10, 0);
  EXPECT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_INVALID_PARAMETER);
}

TEST_F(UpdateFormSectionTest, ListLengthShorterThanTheExportLimitsTheWalk) {
  // Bytes behind the list's own length are not part of it and are not read as packages.
  const Bytes list = PagePackageList();
  // The five added bytes would read as a form package of length zero, which is malformed. Success
  // therefore shows that the walk stopped at the list's own length, and the new list does not
  // carry them over.
  stored_ = Concat({list, Bytes{0x00, 0x00, 0x00, 0x02, 0xEE}});
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_SUCCESS);
  EXPECT_EQ(stored_, PagePackageList(Texts({8})));
}

// --- Export, allocation and update failures ------------------------------------------------------

struct SizingCase {
  const char* name;
  EFI_STATUS status;
  friend void PrintTo(const SizingCase& c, std::ostream* os) { *os << c.name; }
};

class SizingExportTest : public UpdateFormSectionTest,
                         public ::testing::WithParamInterface<SizingCase> {};

// Only EFI_BUFFER_TOO_SMALL is a usable answer to the sizing call. Even EFI_SUCCESS ends the
// update, since no list was delivered, and the caller sees that EFI_SUCCESS although nothing was
// changed.
TEST_P(SizingExportTest, AnswerOtherThanBufferTooSmallIsReturnedUnchanged) {
  OpCodeHandle start = StartHandle(kPageStartLabel, {8});
  OpCodeHandle end = NewLabelHandle(kPageEndLabel);
  // Taken after both handles are built, because building them allocates too.
  const uint64_t allocations = Pool().Statistics().allocation_calls;
  database_.export_lists = [](EFI_HII_HANDLE, UINTN* size, EFI_HII_PACKAGE_LIST_HEADER* buffer) {
    EXPECT_EQ(*size, 0u);
    EXPECT_EQ(buffer, nullptr);
    *size = 641;
    return GetParam().status;
  };
  EXPECT_EQ(UpdatePage(start, end), GetParam().status);
  EXPECT_THAT(database_.calls, ElementsAre("ExportPackageLists"));
  // A size was reported, yet no buffer is allocated for it unless the status asks for one.
  EXPECT_EQ(Pool().Statistics().allocation_calls, allocations);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizingExportTest,
                         ::testing::Values(SizingCase{"Success", EFI_SUCCESS},
                                           SizingCase{"NotFound", EFI_NOT_FOUND},
                                           SizingCase{"InvalidParameter", EFI_INVALID_PARAMETER},
                                           SizingCase{"UnlistedCode", EfiErrorCode(0x66)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateFormSectionTest, ListThatGrewBetweenExportsIsExportedOnceMore) {
  const Bytes grown = PackageList(kPageFormSetGuid, {PageEnglishStrings(), PageFrenchStrings(),
                                                     PageFormPackage(), PageEnglishStrings(),
                                                     EndPackage()});
  std::vector<UINTN> sizes_given;
  database_.export_lists = [&](EFI_HII_HANDLE, UINTN* size, EFI_HII_PACKAGE_LIST_HEADER* buffer) {
    sizes_given.push_back(*size);
    // The first call answers for the old list and all later ones for the grown list. The update
    // therefore comes back with 641 bytes, is told the larger size, and succeeds on its third
    // call.
    const Bytes& current = sizes_given.size() == 1 ? stored_ : grown;
    // The sizing call also ends here, as its size is 0, so the copy below never sees the null
    // buffer.
    if (*size < current.size()) {
      *size = current.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, current.data(), current.size());
    return EFI_SUCCESS;
  };
  ASSERT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_SUCCESS);
  EXPECT_THAT(sizes_given, ElementsAre(0u, 641u, grown.size()));
  // The packages that appeared between the two exports are in the result: the update works on the
  // last export, not on the size first reported.
  EXPECT_EQ(stored_, PackageList(kPageFormSetGuid,
                                 {PageEnglishStrings(), PageFrenchStrings(),
                                  PageFormPackage(Texts({8})), PageEnglishStrings(),
                                  EndPackage()}));
}

// The reported size rises by 100 with every call, 641, 741 and 841, so no buffer is ever large
// enough. The limit of three exports is what ends the update.
TEST_F(UpdateFormSectionTest, ThirdBufferTooSmallIsReturnedWithoutAFourthExport) {
  UINTN reported = 641;
  database_.export_lists = [&](EFI_HII_HANDLE, UINTN* size, EFI_HII_PACKAGE_LIST_HEADER*) {
    *size = reported;
    reported += 100;
    return EFI_BUFFER_TOO_SMALL;
  };
  EXPECT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(database_.calls.size(), 3u);
}

// A failure of the filling export is passed on as it is and is not tried again; only
// EFI_BUFFER_TOO_SMALL leads to another export.
TEST_F(UpdateFormSectionTest, FailingExportStatusIsReturned) {
  int calls = 0;
  database_.export_lists = [&](EFI_HII_HANDLE, UINTN* size, EFI_HII_PACKAGE_LIST_HEADER*) {
    *size = 641;
    return ++calls == 1 ? EFI_BUFFER_TOO_SMALL : EFI_DEVICE_ERROR;
  };
  EXPECT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_DEVICE_ERROR);
  EXPECT_EQ(database_.calls.size(), 2u);
}

struct AllocationCase {
  const char* name;
  // The count starts at 1, so 1 makes the very next allocation fail.
  uint64_t failing_allocation;  // counted from the update's first allocation
  bool list_grows;              // the second export answers EFI_BUFFER_TOO_SMALL
  // Every export made before the failure; an update would add one more call and fail the
  // comparison.
  size_t expected_exports;
  friend void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }
};

class UpdateAllocationTest : public UpdateFormSectionTest,
                             public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(UpdateAllocationTest, ShortMemoryIsOutOfResourcesAndReleasesEverything) {
  const AllocationCase& c = GetParam();
  OpCodeHandle start = StartHandle(kPageStartLabel, {8});
  OpCodeHandle end = NewLabelHandle(kPageEndLabel);
  if (c.list_grows) {
    int calls = 0;
    // The counter is captured by value in a mutable lambda, since the local variable is gone by
    // the time the database calls it. The count lives on in the stored function.
    database_.export_lists = [this, calls](EFI_HII_HANDLE, UINTN* size,
                                           EFI_HII_PACKAGE_LIST_HEADER* buffer) mutable {
      // From the second call on the list claims 4 bytes more. With stored_ at 641 bytes the calls
      // bring sizes 0, 641 and 645: the first two are too small and the third is filled.
      const UINTN needed = stored_.size() + (++calls >= 2 ? 4 : 0);
      if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
      }
      std::memcpy(buffer, stored_.data(), stored_.size());
      return EFI_SUCCESS;
    };
  }
  const Bytes before = stored_;
  // Armed only after the handles exist, so that the count covers the update's own allocations.
  FailAllocationFromNow(c.failing_allocation);
  EXPECT_EQ(UpdatePage(start, end), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(database_.calls.size(), c.expected_exports) << "and no UpdatePackageList";
  EXPECT_EQ(stored_, before);
  // Two blocks for each handle. A copy of the export left behind on an error path would show up as
  // a fifth.
  EXPECT_EQ(LiveBlocks(), 4u) << "only the caller's two handles remain";
  // Running out of memory is returned as a status and is not reported as a caller error.
  EXPECT_THAT(TakeAssertions(), IsEmpty());
}

// The copy of the export is allocated between two exports, the new list after the last one. With a
// list that grows, allocation 1 is the copy that proved too small, 2 is the larger copy and 3 is
// the new list.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAllocationTest,
    ::testing::Values(AllocationCase{"ExportedCopy", 1, false, 1},
                      AllocationCase{"NewList", 2, false, 2},
                      AllocationCase{"ExportedCopyAfterTheListGrew", 2, true, 2},
                      AllocationCase{"NewListAfterTheListGrew", 3, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A start handle that claims more used bytes than a 32-bit list can take beside the export, once
// for every form package: refused before the new list is allocated, and nothing past the handle's
// real bytes is read. The last two would wrap a 64-bit product or sum if the size were not
// checked first.
struct OversizedSectionCase {
  const char* name;
  size_t form_packages;
  UINTN used;         // the start handle's claimed used size, its label included
  // Needed because that room depends on the size of the stored list, which is known only when the
  // test runs.
  bool beyond_room;   // used counts on from the room a 32-bit list has beside the export
  friend void PrintTo(const OversizedSectionCase& c, std::ostream* os) { *os << c.name; }
};

class OversizedSectionTest : public UpdateFormSectionTest,
                             public ::testing::WithParamInterface<OversizedSectionCase> {};

TEST_P(OversizedSectionTest, IsOutOfResourcesBeforeTheNewListIsAllocated) {
  const OversizedSectionCase& c = GetParam();
  // Stays empty for zero form packages, which leaves a list with nothing but its end package.
  Bytes forms;
  for (size_t form = 0; form < c.form_packages; ++form) {
    forms = Concat({forms, PageFormPackage()});
  }
  stored_ = PackageList(kPageFormSetGuid, {forms, EndPackage()});
  const Bytes before = stored_;
  OpCodeHandle start = StartHandle(kPageStartLabel);
  OpCodeHandle end = NewLabelHandle(kPageEndLabel);
  const UINTN real_used = start->Position;
  // Only the claimed size changes; the buffer behind it stays as small as before. With used = 1
  // beyond the room, stored size and claim add up to 0xFFFFFFFF + 1, one more than the 32-bit list
  // length can hold.
  start->Position = c.used + (c.beyond_room ? 0xFFFFFFFFu - stored_.size() : 0);
  const uint64_t allocations = Pool().Statistics().allocation_calls;
  EXPECT_EQ(UpdatePage(start, end), EFI_OUT_OF_RESOURCES);
  // Put back at once, so that the handle describes its real contents again before TearDown frees
  // it.
  start->Position = real_used;
  // One allocation shows that the size was refused before memory for the new list was requested;
  // an allocation that failed for its size would give the same status.
  EXPECT_EQ(Pool().Statistics().allocation_calls, allocations + 1) << "the export's copy only";
  EXPECT_THAT(database_.calls, ElementsAre("ExportPackageLists", "ExportPackageLists"));
  EXPECT_EQ(stored_, before);
}

// With no form package the size is still worked out for one section. Two claims of 0x80000000 fit
// one by one but make 2^32 together. Twice 2^63 is 2^64, which wraps to 0, and 2^64 - 9 plus the
// export's size wraps to a small number; both would pass a limit check made after the arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedSectionTest,
    ::testing::Values(
        OversizedSectionCase{"OneFormPackageOneByteOver", 1, 1, true},
        OversizedSectionCase{"NoFormPackageStillSizedForTheHandle", 0, 1, true},
        OversizedSectionCase{"TwoFormPackagesOverTogether", 2, 0x80000000u, false},
        OversizedSectionCase{"ProductWrappingAt2To64", 2, UINTN{1} << 63, false},
        OversizedSectionCase{"SumWrappingAt2To64", 1, ~UINTN{0} - 8, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal comes at the last step, when the exported copy and the new list are both allocated.
// Both have to be released on this path, and the database's status is returned unchanged.
TEST_F(UpdateFormSectionTest, RefusedUpdateStatusIsReturnedAndBuffersReleased) {
  update_status_ = EFI_OUT_OF_RESOURCES;
  const Bytes before = stored_;
  EXPECT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(database_.calls.back(), "UpdatePackageList");
  EXPECT_EQ(stored_, before);
  EXPECT_EQ(LiveBlocks(), 2u * handles_.size());
}

// The 24-bit package length: a form package that would be one byte longer than it can say is
// refused before the database is asked, and reported; the longest one that fits is taken.
TEST_F(UpdateFormSectionTest, AFormPackageLongerThanItsLengthCanSayIsRefusedAndReported) {
  // The size of the stored form package includes its header and labels, so this is the largest
  // section that can still be inserted between the labels.
  const size_t most = EFI_HII_PACKAGE_MAX_LENGTH - SplitPackages(stored_)[2].size();
  OpCodeHandle end = NewLabelHandle(kPageEndLabel);
  const Bytes before = stored_;

  // The limit is found while the new list is built, after both exports, and the assertion comes in
  // addition to the returned status.
  EXPECT_EQ(UpdatePage(StartHandleWithSectionOf(most + 1), end), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(stored_, before);
  EXPECT_THAT(database_.calls, ElementsAre("ExportPackageLists", "ExportPackageLists"));
  EXPECT_THAT(TakeAssertions(), ElementsAre("form package over 16 MB"));
  EXPECT_EQ(LiveBlocks(), 2u * handles_.size());

  // The refused attempt left stored_ alone, so the value worked out above still fits exactly. This
  // pair of calls fixes the limit from both sides.
  ASSERT_EQ(UpdatePage(StartHandleWithSectionOf(most), end), EFI_SUCCESS);
  EXPECT_EQ(SplitPackages(stored_)[2].size(), EFI_HII_PACKAGE_MAX_LENGTH);
  EXPECT_THAT(TakeAssertions(), IsEmpty());
}

// --- Caller errors -------------------------------------------------------------------------------

TEST_F(UpdateFormSectionTest, NullStartHandleIsReportedAndNothingIsExported) {
  EXPECT_EQ(UpdatePage(nullptr, NewLabelHandle(kPageEndLabel)), EFI_INVALID_PARAMETER);
  // The expected text holds the expansion of NULL, because the macro is replaced before the
  // condition is turned into a string.
  EXPECT_THAT(TakeAssertions(), ElementsAre("StartOpCodeHandle != ((void *) 0)"));
  EXPECT_THAT(database_.calls, IsEmpty());
}

// Unlike a null start handle, a null HII handle is reported but does not stop the update. It goes
// on to the database, whose answer becomes the result.
TEST_F(UpdateFormSectionTest, NullHiiHandleIsReportedAndPassedToTheDatabase) {
  database_.export_lists = [](EFI_HII_HANDLE handle, UINTN*, EFI_HII_PACKAGE_LIST_HEADER*) {
    EXPECT_EQ(handle, nullptr);
    return EFI_NOT_FOUND;
  };
  EXPECT_EQ(UpdateFormSection(nullptr, &kPageFormSetGuid, kPageFormId,
                              StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_NOT_FOUND);
  EXPECT_THAT(TakeAssertions(), ElementsAre("HiiHandle != ((void *) 0)"));
}

// An empty buffer has no first opcode to serve as the label to look for. It is refused both as
// start and as end handle; a null end handle, in contrast, is allowed and means that there is no
// end label.
TEST_F(UpdateFormSectionTest, HandleWithoutAnAnchorIsRefusedBeforeExporting) {
  OpCodeHandle empty = NewOpCodeBuffer();
  ASSERT_NE(empty, nullptr);
  // This buffer does not come from NewLabelHandle, so it has to be recorded here for TearDown to
  // free it.
  handles_.push_back(empty);
  EXPECT_EQ(UpdatePage(empty, NewLabelHandle(kPageEndLabel)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(UpdatePage(StartHandle(kPageStartLabel, {8}), empty), EFI_INVALID_PARAMETER);
  EXPECT_THAT(database_.calls, IsEmpty());
}

// --- On the simulated HII database ------------------------------------------------------------

class UpdateOnSimulatedDatabaseTest : public UpdateFormSectionTest {
 protected:
  void SetUp() override {
    UpdateFormSectionTest::SetUp();
    // Has to follow the base SetUp, which installs the scripted database; the later call decides
    // which one the library uses.
    UseDatabase(hii_.DatabaseProtocol());
    UseStrings(hii_.StringProtocol());
    const Bytes list = PagePackageList();
    // The database hands out the handle for the page's list in page_, and the tests here use it in
    // place of kHandle.
    ASSERT_EQ(hii_.NewPackageList(reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()),
                                  nullptr, &page_),
              EFI_SUCCESS);
  }

  // Does the work of UpdatePage for page_; UpdatePage itself would pass kHandle, which this
  // database did not hand out.
  EFI_STATUS Update(OpCodeHandle start, OpCodeHandle end) {
    return UpdateFormSection(page_, &kPageFormSetGuid, kPageFormId, start, end);
  }

  sim::SimulatedHiiDatabase hii_;
  EFI_HII_HANDLE page_ = nullptr;
};

// The string is added to the packages in the database before the update exports them, so the
// rewritten list has to carry it along with the new statement.
TEST_F(UpdateOnSimulatedDatabaseTest, SectionAndStringsSetBeforeTheUpdateBothSurvive) {
  // Strings first, then the one update: the update hands back every package it exported.
  const EFI_STRING_ID line = SetPageString(page_, 0, u"CPU0", nullptr);
  // The statement and the expected package both use this id, so a different one would make the
  // checks below hard to read.
  ASSERT_EQ(line, 8);
  OpCodeHandle start = StartHandle(kPageStartLabel, {line});
  ASSERT_EQ(Update(start, NewLabelHandle(kPageEndLabel)), EFI_SUCCESS) << hii_.LastRejection();

  const std::optional<Bytes> exported = hii_.Export(page_);
  // Stops the test before the empty optional would be dereferenced below.
  ASSERT_TRUE(exported.has_value());
  const std::vector<Bytes> packages = SplitPackages(*exported);
  // Two string packages, the form package and the end package: the update neither adds nor drops
  // one.
  ASSERT_EQ(packages.size(), 4u);
  EXPECT_EQ(packages[2], PageFormPackage(Texts({line})));
  EXPECT_EQ(hii_.GetString(page_, line, "en-US"), u"CPU0");
  // The string was set with a null language, which put the text into the French package as well as
  // the English one.
  EXPECT_EQ(hii_.GetString(page_, line, "fr-FR"), u"CPU0");
}

TEST_F(UpdateOnSimulatedDatabaseTest, MissingEndLabelLeavesTheDatabaseUnchanged) {
  const std::optional<Bytes> before = hii_.Export(page_);
  // The page has the start label but none numbered 0x4321. The statement must not go in behind the
  // start label as it would with a null end handle.
  EXPECT_EQ(Update(StartHandle(kPageStartLabel, {8}), NewLabelHandle(0x4321)), EFI_NOT_FOUND);
  EXPECT_EQ(hii_.CallCount(sim::HiiOperation::UpdatePackageList), 0u);
  EXPECT_EQ(hii_.Export(page_), before);
}

// The first export is too small because it brings no buffer, and the second is made to answer the
// same although its buffer would fit. The third succeeds, and the section goes in once.
TEST_F(UpdateOnSimulatedDatabaseTest, SecondBufferTooSmallLeadsToAThirdExport) {
  hii_.FailNextCall(sim::HiiOperation::ExportPackageLists, EFI_BUFFER_TOO_SMALL, 1);
  ASSERT_EQ(Update(StartHandle(kPageStartLabel, {8, 9}), NewLabelHandle(kPageEndLabel)),
            EFI_SUCCESS);
  EXPECT_EQ(hii_.CallCount(sim::HiiOperation::ExportPackageLists), 3u);
  EXPECT_EQ(hii_.Export(page_), PagePackageList(Texts({8, 9})));
}

// The database keeps its old list when it refuses the new one, so the page is left without the
// statement but complete.
TEST_F(UpdateOnSimulatedDatabaseTest, RefusedUpdateIsPassedOnAndTheListStays) {
  hii_.FailNextCall(sim::HiiOperation::UpdatePackageList, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Update(StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(hii_.Export(page_), PagePackageList());
}

// The library does not check the handle itself: it makes the sizing export, gets EFI_NOT_FOUND and
// returns it without a further call.
TEST_F(UpdateOnSimulatedDatabaseTest, UnknownHandleIsAnsweredByTheDatabase) {
  EFI_HII_HANDLE unknown = reinterpret_cast<EFI_HII_HANDLE>(0x1);
  EXPECT_EQ(UpdateFormSection(unknown, &kPageFormSetGuid, kPageFormId,
                              StartHandle(kPageStartLabel, {8}), NewLabelHandle(kPageEndLabel)),
            EFI_NOT_FOUND);
  EXPECT_EQ(hii_.CallCount(sim::HiiOperation::ExportPackageLists), 1u);
}

}  // namespace
}  // namespace zorvane::test
