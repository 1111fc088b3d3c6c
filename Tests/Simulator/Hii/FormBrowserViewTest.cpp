// The setup-browser view: the processor page as registered and after an update, in both
// languages; prompts that are 0 or missing; IFR that the walk must refuse.
#include <gtest/gtest.h>

#include <ostream>

#include "Simulator/Hii/FormBrowserView.h"
#include "Tests/Simulator/Hii/HiiDatabaseFixture.h"

namespace zorvane::sim::test {
namespace {

using BrowserView = HiiDatabaseFixture;

// Builds one text statement: opcode, length 8 with the scope bit clear, then the prompt, help and
// second-text ids, low byte first. The second text is fixed at id 7.
Bytes Text(EFI_STRING_ID prompt, EFI_STRING_ID help = 7) {
  return {EFI_IFR_TEXT_OP, 0x08, static_cast<uint8_t>(prompt), static_cast<uint8_t>(prompt >> 8),
          static_cast<uint8_t>(help), static_cast<uint8_t>(help >> 8), 0x07, 0x00};
}

// The page's form package with `section` between its labels.
Bytes PageFormWith(const Bytes& section) {
  Bytes form(std::begin(kPageForm), std::end(kPageForm));
  // Inserting bytes makes the length in the package header too small, so it is set again
  // afterwards; the view checks that length before it walks the opcodes.
  form.insert(form.begin() + kPageFormSectionOffset, section.begin(), section.end());
  SetLength24(form);
  return form;
}

TEST_F(BrowserView, ShowsTheStoredPage) {
  const BrowserViewResult view = ViewFormSet(hii_, page_handle_, "en-US", &kPageFormSetGuid);
  // The optional is dereferenced on the next line, so a missing page must end the test here, with
  // the view's own error in the message.
  ASSERT_TRUE(view.page) << view.error;
  const BrowserPage& page = *view.page;
  EXPECT_EQ(page.title.id, 2);
  EXPECT_EQ(page.title.text, u"All Cpu Information");
  EXPECT_EQ(page.help.text, u"Display all cpu information");
  ASSERT_EQ(page.forms.size(), 1u);
  EXPECT_EQ(page.forms[0].form_id, 0x1234);
  ASSERT_EQ(page.forms[0].statements.size(), 1u);
  const BrowserStatement& total = page.forms[0].statements[0];
  EXPECT_EQ(total.prompt.id, 6);
  // String 6 exists but is empty. That counts as resolved, unlike an id that has no string in the
  // language or the id 0.
  EXPECT_EQ(total.prompt.resolution, StringResolution::kResolved);
  EXPECT_EQ(total.prompt.text, u"");
  EXPECT_EQ(total.help.id, 7);
  EXPECT_EQ(total.text_two, 7);
  EXPECT_EQ(total.package_offset, 0x67u);
  // The underline has one dash for each of the title's 19 characters. The empty prompt still takes
  // a line, which gives the second newline at the end.
  EXPECT_EQ(LayOutPage(page), "All Cpu Information\n-------------------\n\n");
}

TEST_F(BrowserView, ShowsAnUpdatedPageInEitherLanguage) {
  // Id 6 is the prompt of the statement already on the page, so changing the string alters that
  // line without touching the form.
  ASSERT_EQ(SetString(6, "en-US", u"Total CPU Number: 1"), EFI_SUCCESS);
  ASSERT_EQ(SetString(6, "fr-FR", u"Total CPU Number: 1"), EFI_SUCCESS);
  EFI_STRING_ID line = 0;
  ASSERT_EQ(NewString("en-US", u"CPU0", &line), EFI_SUCCESS);
  // NewString stored the text for English; setting the same id for French adds the translation, so
  // one statement works in both languages.
  ASSERT_EQ(SetString(line, "fr-FR", u"CPU0"), EFI_SUCCESS);
  // Left without a French text on purpose, so the French view below has a string to miss.
  EFI_STRING_ID english_only = 0;
  ASSERT_EQ(NewString("en-US", u"CPUID: 000806F8", &english_only), EFI_SUCCESS);
  // Three added statements: one translated, one in English alone, and one with prompt id 0, which
  // stands for no string at all.
  const Bytes form = PageFormWith(Concat({Text(line), Text(english_only), Text(0)}));
  ASSERT_EQ(Database()->UpdatePackageList(Database(), page_handle_,
                                          AsList(PackageListBytes(kPageFormSetGuid, {form}))),
            EFI_SUCCESS);

  const BrowserViewResult english = ViewFormSet(hii_, page_handle_, "en-US");
  ASSERT_TRUE(english.page) << english.error;
  EXPECT_EQ(LayOutPage(*english.page),
            "All Cpu Information\n"
            "-------------------\n"
            "Total CPU Number: 1\n"
            "CPU0\n"
            "CPUID: 000806F8\n"
            "\n");

  const BrowserViewResult french = ViewFormSet(hii_, page_handle_, "fr-FR", &kPageFormSetGuid);
  ASSERT_TRUE(french.page) << french.error;
  EXPECT_EQ(french.page->language, "fr-FR");
  // A missing translation is shown as a placeholder with its id, while prompt 0 gives a blank
  // line. That keeps an error in the strings apart from an intended gap.
  EXPECT_EQ(StatementLines(*french.page),
            (std::vector<std::string>{"Total CPU Number: 1", "CPU0",
                                      "<missing string " + std::to_string(english_only) + ">",
                                      ""}));
  const auto statements = french.page->Statements();
  ASSERT_EQ(statements.size(), 4u);
  EXPECT_EQ(statements[2]->prompt.resolution, StringResolution::kMissing);
  EXPECT_EQ(statements[3]->prompt.resolution, StringResolution::kNoString);
  // The French title has 27 characters, so title, newline, underline and newline make 27 + 1 + 27
  // + 1 = 56.
  EXPECT_EQ(LayOutPage(*french.page).substr(0, 56),
            "French: All Cpu Information\n---------------------------\n");
}

TEST_F(BrowserView, SaysWhyThereIsNoPage) {
  // The handle is a made-up value that was never registered, so the lookup has to fail before any
  // form is read. The second call uses a real handle with a GUID that no form set on the page has.
  EXPECT_NE(ViewFormSet(hii_, reinterpret_cast<EFI_HII_HANDLE>(0x99), "en-US").error.find(
                "no package list"),
            std::string::npos);
  EXPECT_NE(ViewFormSet(hii_, page_handle_, "en-US", &kOtherListGuid).error.find("no form set"),
            std::string::npos);
}

TEST_F(BrowserView, LooksForTheFormSetInEveryFormPackage) {
  // A complete form set with a GUID other than the page's: 0x97 is length 23 plus the scope bit,
  // and the last two bytes close the scope. The search must go on past it to the second package.
  const Bytes other_form_set = FormPackageBytes(
      {0x0E, 0x97, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
       0xEE, 0xFF, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x29, 0x02});
  const Bytes page_form(std::begin(kPageForm), std::end(kPageForm));
  ASSERT_EQ(Database()->UpdatePackageList(
                Database(), page_handle_,
                AsList(PackageListBytes(kPageFormSetGuid, {other_form_set, page_form}))),
            EFI_SUCCESS);
  const BrowserViewResult view = ViewFormSet(hii_, page_handle_, "en-US", &kPageFormSetGuid);
  ASSERT_TRUE(view.page) << view.error;
  EXPECT_EQ(view.page->title.text, u"All Cpu Information");

  // A malformed form package in front is reported, not passed over.
  const Bytes unbalanced = FormPackageBytes({0x29, 0x02});
  ASSERT_EQ(Database()->UpdatePackageList(
                Database(), page_handle_,
                AsList(PackageListBytes(kPageFormSetGuid, {unbalanced, page_form}))),
            EFI_SUCCESS);
  const BrowserViewResult refused = ViewFormSet(hii_, page_handle_, "en-US", &kPageFormSetGuid);
  EXPECT_FALSE(refused.page.has_value());
  EXPECT_NE(refused.error.find("closes no open scope"), std::string::npos) << refused.error;
}

// Strings for the IFR tables below: every id resolves to "s<id>".
std::optional<std::u16string> Echo(EFI_STRING_ID id) {
  std::u16string text = u"s";
  // The characters can be widened one by one because a decimal number has nothing but ASCII
  // digits.
  for (char c : std::to_string(id)) {
    text.push_back(static_cast<char16_t>(c));
  }
  return text;
}

// An open form set of 23 bytes: opcode, 0x97 (length 23 plus the scope bit 0x80), the 16 GUID
// bytes, title id 1, help id 2 and a final zero. Each use needs a matching kEnd.
const Bytes kFormSetOpen = {0x0E, 0x97, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x01, 0x00,
                            0x02, 0x00, 0x00};
// An open form of 6 bytes with form id 1 and title id 3; the scope bit in 0x86 means that it too
// needs a kEnd.
const Bytes kFormOpen = {EFI_IFR_FORM_OP, 0x86, 0x01, 0x00, 0x03, 0x00};
const Bytes kEnd = {EFI_IFR_END_OP, 0x02};

TEST(FormBrowserViewIfr, SkipsUnknownOpcodesByLength) {
  // 0x8A is length 10 plus the scope bit. The walk must jump over the eight payload bytes, but
  // still count the scope, because an END further on closes it.
  const Bytes unknown_with_scope = {0x07, 0x8A, 1, 2, 3, 4, 5, 6, 7, 8};  // a question
  const Bytes subtitle = {EFI_IFR_SUBTITLE_OP, 0x07, 0x09, 0x00, 0x00, 0x00, 0x00};
  // The three ENDs close the unknown opcode, the form and the form set, in that order. Text 5 lies
  // inside the unknown scope and must still be listed as a statement of the form.
  const Bytes package = FormPackageBytes(Concat(
      {kFormSetOpen, {EFI_IFR_DEFAULTSTORE_OP, 0x06, 0, 0, 0, 0}, kFormOpen, Text(4),
       unknown_with_scope, Text(5), kEnd, subtitle, kEnd, kEnd}));
  const BrowserViewResult view = ViewFormPackage(package, Echo);
  ASSERT_TRUE(view.page) << view.error;
  EXPECT_EQ(view.page->title.text, u"s1");
  EXPECT_EQ(StatementLines(*view.page), (std::vector<std::string>{"s4", "s5", "s9"}));
  EXPECT_EQ(view.page->Statements()[2]->kind, StatementKind::kSubtitle);
}

TEST(FormBrowserViewIfr, PicksTheFormSetByGuid) {
  Bytes second_set = kFormSetOpen;
  // Byte 2 is the first byte of the GUID, so the two sets differ in that byte alone and a partial
  // comparison could pick the wrong one.
  second_set[2] = 0x12;
  const Bytes second_form = {EFI_IFR_FORM_OP, 0x86, 0x02, 0x00, 0x03, 0x00};
  const Bytes package = FormPackageBytes(Concat({kFormSetOpen, kFormOpen, Text(4), kEnd, kEnd,
                                                 second_set, second_form, Text(5), kEnd, kEnd}));
  EFI_GUID guid;
  // Copied rather than cast, because the GUID starts at offset 2 of a byte array and need not be
  // aligned for EFI_GUID.
  std::memcpy(&guid, second_set.data() + 2, sizeof guid);
  const BrowserViewResult view = ViewFormPackage(package, Echo, &guid);
  ASSERT_TRUE(view.page) << view.error;
  ASSERT_EQ(view.page->forms.size(), 1u);
  EXPECT_EQ(view.page->forms[0].form_id, 2);
  EXPECT_EQ(StatementLines(*view.page), std::vector<std::string>{"s5"});
}

// The error is a fragment that the message must contain, not the full text, so the wording around
// it may change.
struct MalformedIfr {
  const char* name;
  Bytes ifr;
  const char* error;
};

void PrintTo(const MalformedIfr& value, std::ostream* out) { *out << value.name; }

// Offsets count from the package start: 4 header bytes + 23 + 6 = 33, or 0x21, and two more ENDs
// lead to 0x25. An opcode needs at least its 2-byte header, so lengths 0 and 1 are refused; zero
// would also keep the walk in one place. The table is built from the constants above at start-up,
// so it must stay below them.
const MalformedIfr kMalformedIfr[] = {
    {"OpcodeOfLengthZero", Concat({kFormSetOpen, kFormOpen, {EFI_IFR_TEXT_OP, 0x00}}),
     "at package offset 0x21 has length 0"},
    {"OpcodeOfLengthOne", Concat({kFormSetOpen, {0x42, 0x81}}), "has length 1"},
    {"OpcodePastThePackageEnd", Concat({kFormSetOpen, kFormOpen, {EFI_IFR_TEXT_OP, 0x08, 6, 0}}),
     "runs past the package end"},
    {"TruncatedHeader", Concat({kFormSetOpen, kFormOpen, kEnd, kEnd, {EFI_IFR_END_OP}}),
     "truncated opcode header at package offset 0x25"},
    {"TextShorterThanItsFields",
     Concat({kFormSetOpen, kFormOpen, {EFI_IFR_TEXT_OP, 0x04, 6, 0}, kEnd, kEnd}),
     "fewer than its 8 bytes"},
    {"FormSetShorterThanItsFields", {EFI_IFR_FORM_SET_OP, 0x82}, "fewer than its 23 bytes"},
    {"EndWithoutScope", Concat({kFormSetOpen, kEnd, kEnd}), "closes no open scope"},
    {"ScopeLeftOpen", Concat({kFormSetOpen, kFormOpen, Text(4), kEnd}), "still open"},
    {"NoFormSet", Concat({kFormOpen, kEnd}), "no form set"},
};

class MalformedIfrTest : public ::testing::TestWithParam<MalformedIfr> {};

// The walk gives up on the whole package: the statements it read before the bad opcode are not
// returned as a partial page.
TEST_P(MalformedIfrTest, StopsWithAClearError) {
  const BrowserViewResult view = ViewFormPackage(FormPackageBytes(GetParam().ifr), Echo);
  EXPECT_FALSE(view.page.has_value());
  EXPECT_NE(view.error.find(GetParam().error), std::string::npos) << view.error;
}

INSTANTIATE_TEST_SUITE_P(FormBrowserViewIfr, MalformedIfrTest, ::testing::ValuesIn(kMalformedIfr),
                         [](const ::testing::TestParamInfo<MalformedIfr>& info) {
                           return std::string(info.param.name);
                         });

// Every single-byte corruption of the page's form package gives a page or an error; under the
// sanitizers this also proves the walk never reads outside the package.
TEST(FormBrowserViewIfr, CorruptedFormPackagesGiveAPageOrAnError) {
  const Bytes form(std::begin(kPageForm), std::end(kPageForm));
  // Values that hit the walk where it is sensitive: lengths 0 and 1, the END opcode 0x29, a bare
  // header with the scope bit (0x82), and the largest byte.
  constexpr uint8_t kValues[] = {0x00, 0x01, 0x29, 0x82, 0xFF};
  size_t pages = 0;
  for (size_t offset = 0; offset < form.size(); ++offset) {
    for (uint8_t value : kValues) {
      Bytes corrupted = form;
      corrupted[offset] = value;
      const BrowserViewResult view = ViewFormPackage(corrupted, Echo, &kPageFormSetGuid);
      // Both sides are booleans that must differ: either there is a page and no error text, or an
      // error and no page.
      ASSERT_NE(view.page.has_value(), !view.error.empty()) << "offset " << offset;
      pages += view.page.has_value();
    }
  }
  // Some changes are harmless, such as writing 0x00 over a byte that is already zero. Without this
  // check a view that refused everything would pass.
  EXPECT_GT(pages, 0u);
}

TEST(FormBrowserViewIfr, APackageLengthPastTheBytesIsRefused) {
  // The package has 4 + 23 + 2 = 29 bytes. Raising the low byte of its length makes it claim 30,
  // one more than there are.
  Bytes package = FormPackageBytes(Concat({kFormSetOpen, kEnd}));
  package[0] += 1;
  const BrowserViewResult view = ViewFormPackage(package, Echo);
  EXPECT_FALSE(view.page.has_value());
  EXPECT_NE(view.error.find("does not fit"), std::string::npos) << view.error;
}

// The view walks a list's packages by their own lengths and checks each before using it: a list
// whose packages do not tile it (as an export with a truncated string package length would be)
// is an error naming the offset, never a read past the bytes.
TEST(FormBrowserViewList, LengthsThatDoNotFitTheListAreRefused) {
  const Bytes form = FormPackageBytes(Concat({kFormSetOpen, kEnd}));
  const Bytes list = PackageListBytes(kPageFormSetGuid, {form});
  // Takes the bytes by value, so each case changes its own copy and the intact list stays usable
  // for the final check.
  auto with_byte = [](Bytes bytes, size_t offset, uint8_t value) {
    bytes[offset] = value;
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes list;
    const char* error;
  };
  // The first package starts right after the list header, so this is the offset of its 24-bit
  // length field.
  const size_t package = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  // Offset 16 is the low byte of the list length, which follows the 16-byte GUID; one byte is
  // enough because the list is so short. Setting the third length byte of the package to 0x40
  // makes it far larger than the list. In the last row the list ends 2 bytes into the 4-byte
  // package header.
  const Case cases[] = {
      {"ShorterThanTheListHeader", Bytes(list.begin(), list.begin() + 10), "hold no list header"},
      {"ListLengthPastTheBytes", with_byte(list, 16, static_cast<uint8_t>(list.size() + 1)),
       "does not fit"},
      {"PackageLengthPastTheList", with_byte(list, package + 2, 0x40), "does not fit the list"},
      {"PackageLengthBelowItsHeader", with_byte(list, package, 0x02), "has length 2"},
      {"TruncatedPackageHeader", with_byte(list, 16, static_cast<uint8_t>(package + 2)),
       "truncated package header"},
  };
  for (const Case& test : cases) {
    // The cases share one loop, so the trace is what tells which of them failed.
    SCOPED_TRACE(test.name);
    const BrowserViewResult view = ViewPackageList(test.list, Echo);
    EXPECT_FALSE(view.page.has_value());
    EXPECT_NE(view.error.find(test.error), std::string::npos) << view.error;
  }
  // The unchanged list gives a page, so the refusals above come from the changed bytes and not
  // from the list itself.
  EXPECT_TRUE(ViewPackageList(list, Echo).page.has_value());
}

}  // namespace
}  // namespace zorvane::sim::test
