// Behaviour of the simulated HII database beyond argument checks: round trips, string id
// reservation and exhaustion, language tags, malformed lists, UpdatePackageList replacement,
// handles and fault injection.
#include <cstring>
#include <ostream>

#include "Simulator/Hii/SimulatedHiiDatabase.h"
#include "Tests/Simulator/Hii/HiiDatabaseFixture.h"
#include "Tests/Support/BadInputs.h"

namespace zorvane::sim::test {
namespace {

using RoundTrip = HiiDatabaseFixture;
using StringIds = HiiDatabaseFixture;
using LanguageTags = HiiDatabaseFixture;
using Update = HiiDatabaseFixture;
using Faults = HiiDatabaseFixture;

// Compares the export byte for byte, then reads single strings, so that an export which merely
// echoed the input would not be enough to pass. The size is asserted first to keep a length
// mismatch from ending in a long dump of both lists.
TEST_F(RoundTrip, ThePageListExportsAsRegistered) {
  const Bytes exported = ExportPage();
  ASSERT_EQ(exported.size(), kPagePackageListSize);
  EXPECT_EQ(exported, page_);
  EXPECT_EQ(hii_.FindPackageList(kPageFormSetGuid), page_handle_);
  EXPECT_EQ(hii_.Languages(page_handle_), (std::vector<std::string>{"en-US", "fr-FR"}));
  EXPECT_EQ(hii_.GetString(page_handle_, 1, "en-US"), u"English");  // odd package offset
  EXPECT_EQ(hii_.GetString(page_handle_, 3, "fr-FR"),
            u"French: Use driver's own configuration capbility to configure device");
  EXPECT_EQ(hii_.GetString(page_handle_, 7, "fr-FR"), u"");
}

// The bytes are copied to one past the start of an allocation, which puts the header's and the
// packages' multi-byte fields at unaligned addresses. The parser has to read them without assuming
// alignment. A second database is used because the page's GUID is already taken in hii_.
TEST_F(RoundTrip, AListAtAnOddAddressReadsTheSame) {
  SimulatedHiiDatabase other;
  Bytes shifted(page_.size() + 1);
  std::memcpy(shifted.data() + 1, page_.data(), page_.size());
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(other.NewPackageList(
                reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(shifted.data() + 1),
                nullptr, &handle),
            EFI_SUCCESS);
  EXPECT_EQ(other.Export(handle), page_);
}

// Changes an existing string, adds one and fills the added id in the other language, then checks
// that a second database built from the export holds the same state and exports the same bytes.
TEST_F(RoundTrip, ChangedStringsSurviveExportAndReRegistration) {
  EFI_STRING_ID id = 0;
  ASSERT_EQ(SetString(6, "en-US", u"Total CPU Number: 2"), EFI_SUCCESS);
  ASSERT_EQ(NewString("en-US", u"CPU0", &id), EFI_SUCCESS);
  ASSERT_EQ(SetString(id, "fr-FR", u"CPU0"), EFI_SUCCESS);

  Bytes exported = ExportPage();
  // "CPU0" adds a block of 1 + 10 bytes in each language. String 6 was empty in en-US and already
  // had its type byte and NUL, so it grows only by its 19 characters of 2 bytes. The sum is 641 +
  // 22 + 38 = 701.
  EXPECT_EQ(exported.size(), kPagePackageListSize + 2 * (1 + 10) + 19 * 2);
  // The GUID is the first field of the list header, so overwriting the first 16 bytes gives the
  // list a new identity without touching its length or packages.
  std::memcpy(exported.data(), &kOtherListGuid, sizeof kOtherListGuid);
  SimulatedHiiDatabase other;
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(other.NewPackageList(AsList(exported), nullptr, &handle), EFI_SUCCESS);
  EXPECT_EQ(other.Export(handle), exported);
  EXPECT_EQ(other.GetString(handle, 6, "en-US"), u"Total CPU Number: 2");
  EXPECT_EQ(other.GetString(handle, 6, "fr-FR"), u"");
  EXPECT_EQ(other.GetString(handle, id, "fr-FR"), u"CPU0");
}

// Ids are shared by the string packages of one list: a new string in one language takes its number
// in the others as well, with no text there. The test follows this through reads, the exported
// bytes and a later SetString that fills the reserved place.
TEST_F(StringIds, ANewIdIsReservedInEveryLanguage) {
  EFI_STRING_ID english = 0;
  ASSERT_EQ(NewString("en-US", u"CPU0", &english), EFI_SUCCESS);
  EXPECT_EQ(english, 8);

  EFI_STATUS status;
  ReadString(english, "fr-FR", &status);
  EXPECT_EQ(status, EFI_INVALID_LANGUAGE);  // reserved there, without text yet

  // The fr-FR package keeps the id positional: a SKIP1 of one id before its END block.
  const Bytes exported = ExportPage();
  // en-US grew by the 11-byte block of "CPU0", fr-FR by the 2-byte SKIP1 block.
  const size_t french_end = kPageFrenchOffset + 11 + 280 + 2;
  // Asserted because the three reads below index back from this offset and would otherwise run
  // outside the vector. The 11 in it is there because the en-US package lies in front of the fr-FR
  // one and pushes it back.
  ASSERT_GT(exported.size(), french_end);
  EXPECT_EQ(exported[french_end - 3], EFI_HII_SIBT_SKIP1);
  EXPECT_EQ(exported[french_end - 2], 1);
  EXPECT_EQ(exported[french_end - 1], EFI_HII_SIBT_END);

  EFI_STRING_ID french = 0;
  ASSERT_EQ(NewString("fr-FR", u"CPU1", &french), EFI_SUCCESS);
  EXPECT_EQ(french, 9);  // 8 is taken, though fr-FR has no text under it
  // SetString accepts an id that is only reserved in the language; no second id is used up.
  ASSERT_EQ(SetString(english, "fr-FR", u"CPU0"), EFI_SUCCESS);
  EXPECT_EQ(ReadString(english, "fr-FR", &status), u"CPU0");
  EXPECT_EQ(ReadString(french, "en-US", &status), u"");
  EXPECT_EQ(status, EFI_INVALID_LANGUAGE);
}

// Creates strings until the ids are used up, and checks that the numbers have no gaps, that the
// refusal takes no effect and that ids already handed out still work.
TEST_F(StringIds, SixteenBitIdsRunOut) {
  EFI_STRING_ID id = 0;
  EFI_STRING_ID last = 0;
  uint32_t created = 0;
  EFI_STATUS status = EFI_SUCCESS;
  while ((status = NewString("en-US", u"x", &id)) == EFI_SUCCESS) {
    // The page holds ids 1 to 7, so the first new one is 8 and each later one follows its
    // predecessor. `last` is 0 only before the first pass, as 0 is not an id that gets assigned.
    ASSERT_EQ(id, last == 0 ? 8 : last + 1);
    last = id;
    ++created;
    // Ends the loop if the database should go on accepting strings beyond what 16 bits can number.
    ASSERT_LE(created, 0x10000u);
  }
  EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(last, 0xFFFF);
  // Ids 8 to 0xFFFF are 65535 - 7 = 65528 strings.
  EXPECT_EQ(created, 0xFFFFu - 7);
  const Bytes before = ExportPage();
  // The strings were added in en-US, yet fr-FR is out of ids too, because both draw on the same
  // numbers.
  EXPECT_EQ(NewString("fr-FR", u"y", &id), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(ExportPage(), before);
  EXPECT_EQ(SetString(0xFFFF, "fr-FR", u"y"), EFI_SUCCESS);  // the last id is still usable
}

TEST_F(StringIds, IdsOfParsedSkipBlocksAreTakenIntoAccount) {
  // de-DE covers ids 1..0xFFFE through a SKIP2 and one string: one id is left.
  const Bytes list = PackageListBytes(
      kOtherListGuid,
      {StringPackageBytes("de-DE", Concat({{EFI_HII_SIBT_SKIP2, 0xFD, 0xFF}, Ucs2Block(u"a"),
                                           EndBlock()}))});
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(hii_.NewPackageList(AsList(list), nullptr, &handle), EFI_SUCCESS);
  EFI_STRING_ID id = 0;
  // The count 0xFFFD is stored low byte first as FD FF. It covers ids 1 to 0xFFFD, "a" gets
  // 0xFFFE, and 0xFFFF is the last one to give.
  EXPECT_EQ(hii_.NewString(handle, &id, "de-DE", nullptr, u"b", nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_EQ(hii_.NewString(handle, &id, "de-DE", nullptr, u"c", nullptr), EFI_OUT_OF_RESOURCES);
}

// Covers creation, change and both ways of reading, each with a spelling that differs from the
// stored one.
TEST_F(LanguageTags, MatchWithoutRegardToCase) {
  EFI_STRING_ID id = 0;
  ASSERT_EQ(NewString("EN-us", u"CPU0", &id), EFI_SUCCESS);
  ASSERT_EQ(SetString(id, "Fr-fR", u"CPU0 fr"), EFI_SUCCESS);
  EFI_STATUS status;
  EXPECT_EQ(ReadString(id, "en-us", &status), u"CPU0");
  EXPECT_EQ(ReadString(id, "FR-FR", &status), u"CPU0 fr");
  EXPECT_EQ(hii_.GetString(page_handle_, id, "fr-fr"), u"CPU0 fr");
  EXPECT_EQ(LanguageList(), "en-US;fr-FR");  // reported as stored
  EXPECT_EQ(NewString("en", u"x", &id), EFI_NOT_FOUND);  // a prefix is another tag
}

// Malformed lists: each is refused with EFI_INVALID_PARAMETER by NewPackageList (under a new
// GUID) and by UpdatePackageList, and the database stays as it was.
struct MalformedList {
  const char* name;
  Bytes bytes;
  // Searched for as a substring of LastRejection(), so a list that is refused on other grounds
  // than the intended one fails its case.
  const char* reason;  // part of the database's explanation
};

// Keeps GoogleTest from dumping the whole byte vector for each parameter.
void PrintTo(const MalformedList& value, std::ostream* out) { *out << value.name; }

// Overwrites the length behind the 16-byte GUID and leaves the size of the vector alone, so the
// two can be made to agree or to differ. The list must hold at least 20 bytes.
Bytes WithLength(Bytes list, uint32_t length) {
  std::memcpy(list.data() + 16, &length, 4);
  return list;
}

// With the page's own GUID, NewPackageList would refuse the list as already registered, whether or
// not its contents are well formed.
Bytes OtherGuidPage() {
  Bytes list = PagePackageList();
  std::memcpy(list.data(), &kOtherListGuid, sizeof kOtherListGuid);
  return list;
}

// Overwrites bytes in place, so later offsets stay put. The offset plus the number of bytes must
// lie within the list.
Bytes PageWith(size_t offset, std::initializer_list<uint8_t> bytes) {
  Bytes list = OtherGuidPage();
  std::copy(bytes.begin(), bytes.end(), list.begin() + static_cast<ptrdiff_t>(offset));
  return list;
}

// No END block is added, which lets a case leave it out or put bytes behind it. List and package
// lengths are computed and therefore correct.
Bytes OneStringPackage(const Bytes& blocks) {
  return PackageListBytes(kOtherListGuid, {StringPackageBytes("de-DE", blocks)});
}

// Builds each list so that it departs from a well-formed one in the respect its name gives. Where
// bytes are added or removed, the list length is adjusted, since a wrong list length could
// otherwise be reported first.
std::vector<MalformedList> MalformedLists() {
  const Bytes page = OtherGuidPage();
  Bytes trailing = page;
  trailing.insert(trailing.end(), {0, 0, 0, 0});
  // Drops the 4 bytes of the end package, leaving 637.
  Bytes no_end(page.begin(), page.end() - 4);
  Bytes end_not_last = PackageListBytes(
      kOtherListGuid, {EndPackage(), FormPackageBytes({0x29, 0x02})});
  Bytes long_end = PackageListBytes(kOtherListGuid, {});
  // Byte 20 is the low length byte of the end package, which directly follows the 20-byte list
  // header. With 4 more bytes the package really is 8 bytes long and the list 28, so only the end
  // package's own length is out of the ordinary.
  long_end[20] = 8;
  long_end.insert(long_end.end(), {0, 0, 0, 0});
  long_end = WithLength(long_end, static_cast<uint32_t>(long_end.size()));
  Bytes header_too_big = OtherGuidPage();
  // HdrSize lies at offset 4 of the string package. One byte is enough to change it, as both
  // values are below 256.
  header_too_big[kPageEnglishOffset + 4] = 0xB5;  // HdrSize 181 > 180
  Bytes blocks_outside = OtherGuidPage();
  blocks_outside[kPageEnglishOffset + 8] = 0xB4;  // StringInfoOffset at the package end
  Bytes untermed_tag = OneStringPackage(Concat({Ucs2Block(u"a"), EndBlock()}));
  // The tag starts at 20 + 46 = 66, its five characters end at 70 and the NUL is at 71. HdrSize
  // stays 52, so no NUL is left within the header.
  untermed_tag[20 + 46 + 5] = 'X';  // the tag's NUL inside HdrSize overwritten

  // The form package starts at 480 of 641 bytes. Length 0xA2 would end it at 642, one past the
  // list; 0x9F ends it at 639, and the 2 bytes before the list end are too few for a 4-byte
  // header. In the skip case one string has used id 1, and 0xFFFF more would reach 0x10000. The
  // string without its NUL ends in half a unit, so the search for the NUL must also stop on an odd
  // byte count.
  return {
      {"HeaderLengthBelowHeaderSize", WithLength(page, 19), "shorter than the list header"},
      {"BytesAfterTheEndPackage", WithLength(trailing, static_cast<uint32_t>(trailing.size())),
       "after the end package"},
      {"NoEndPackage", WithLength(no_end, static_cast<uint32_t>(no_end.size())),
       "no end package"},
      {"EndPackageNotLast", end_not_last, "after the end package"},
      {"EndPackageLongerThanItsHeader", long_end, "end package of 8 bytes"},
      {"PackageLengthZero", PageWith(kPageFormOffset, {0x00, 0x00, 0x00}), "has length 0"},
      {"PackageLengthThree", PageWith(kPageFormOffset, {0x03, 0x00, 0x00}), "has length 3"},
      {"PackagePastTheListEnd", PageWith(kPageFormOffset, {0xA2, 0x00, 0x00}),
       "runs past the list end"},
      {"PackagesNotTilingTheList", PageWith(kPageFormOffset, {0x9F, 0x00, 0x00}),
       "hold no package header"},
      {"StringHdrSizePastThePackage", header_too_big, "HdrSize"},
      {"StringInfoOffsetAtThePackageEnd", blocks_outside, "StringInfoOffset"},
      {"LanguageTagWithoutNul", untermed_tag, "Language tag"},
      {"StringWithoutNul", OneStringPackage({EFI_HII_SIBT_STRING_UCS2, 'a', 0, 'b'}),
       "without its NUL"},
      {"NoEndBlock", OneStringPackage(Ucs2Block(u"a")), "without an END block"},
      {"BytesAfterTheEndBlock", OneStringPackage({EFI_HII_SIBT_END, 0x00}),
       "after the END block"},
      {"TruncatedSkip2", OneStringPackage({EFI_HII_SIBT_SKIP2, 0x01}), "truncated SKIP"},
      {"SkipBeyondTheLastId",
       OneStringPackage(Concat({Ucs2Block(u"a"), {EFI_HII_SIBT_SKIP2, 0xFF, 0xFF}, EndBlock()})),
       "beyond 0xFFFF"},
      {"DuplicateOfAnUndefinedId",
       OneStringPackage({EFI_HII_SIBT_DUPLICATE, 0x05, 0x00, EFI_HII_SIBT_END}),
       "not defined before it"},
      {"ScsuString", OneStringPackage({EFI_HII_SIBT_STRING_SCSU, 'a', 0, EFI_HII_SIBT_END}),
       "SCSU"},
      {"UnknownBlockType", OneStringPackage({0x50, EFI_HII_SIBT_END}),
       "unknown string block type 0x50"},
      {"ExtendedBlockPastThePackage",
       OneStringPackage({EFI_HII_SIBT_EXT1, EFI_HII_SIBT_FONT, 0x10, EFI_HII_SIBT_END}),
       "does not fit"},
  };
}

// Joins the registered page with the list parameter, so there is a package list that a refused
// update could damage.
class MalformedListTest : public HiiDatabaseFixture,
                          public ::testing::WithParamInterface<MalformedList> {};

// Offers each list twice, as a new registration and as an update of the page. The reason is
// checked after the first call, before the update can set another one.
TEST_P(MalformedListTest, IsRefusedAndChangesNothing) {
  const MalformedList& list = GetParam();
  const Bytes before = ExportPage();
  EFI_HII_HANDLE handle = nullptr;
  EXPECT_EQ(Database()->NewPackageList(Database(), AsList(list.bytes), nullptr, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  EXPECT_NE(hii_.LastRejection().find(list.reason), std::string::npos) << hii_.LastRejection();
  // The page's handle alone remains, so the refused list was not half registered.
  EXPECT_EQ(hii_.Handles(), std::vector<EFI_HII_HANDLE>{page_handle_});

  EXPECT_EQ(Database()->UpdatePackageList(Database(), page_handle_, AsList(list.bytes)),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ExportPage(), before);
}

INSTANTIATE_TEST_SUITE_P(HiiDatabase, MalformedListTest, ::testing::ValuesIn(MalformedLists()),
                         [](const ::testing::TestParamInfo<MalformedList>& info) {
                           return std::string(info.param.name);
                         });

// Every single-byte corruption of the page list (except the list length, which tells the
// database how many bytes the caller owns) is refused, or accepted as a list whose export
// registers again to the same bytes. Under the sanitizers this also proves that no corruption
// makes the parser read outside the list.
TEST(CorruptedLists, AreRefusedOrRoundTripStably) {
  const Bytes page = PagePackageList();
  // The two extremes of a byte, the smallest non-zero value and the largest one without the top
  // bit.
  constexpr uint8_t kValues[] = {0x00, 0x01, 0x7F, 0xFF};
  size_t accepted = 0;
  for (size_t offset = 0; offset < page.size(); ++offset) {
    // Skips offsets 16 to 19. A larger length there would send the parser past the end of the
    // vector, which the database has no means to notice.
    if (offset >= offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength) &&
        offset < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
      continue;
    }
    for (uint8_t value : kValues) {
      Bytes corrupted = page;
      // Writing the value that is already there would only test the intact page again.
      if (corrupted[offset] == value) {
        continue;
      }
      corrupted[offset] = value;
      SimulatedHiiDatabase hii;
      EFI_HII_HANDLE handle = nullptr;
      const EFI_STATUS status = hii.NewPackageList(AsList(corrupted), nullptr, &handle);
      ASSERT_TRUE(status == EFI_SUCCESS || status == EFI_INVALID_PARAMETER)
          << "offset " << offset << " value " << int{value};
      if (status != EFI_SUCCESS) {
        continue;
      }
      ++accepted;
      // Can be dereferenced without a check, because the list was just registered under this
      // handle.
      const Bytes exported = *hii.Export(handle);
      SimulatedHiiDatabase again;
      EFI_HII_HANDLE second = nullptr;
      ASSERT_EQ(again.NewPackageList(AsList(exported), nullptr, &second), EFI_SUCCESS)
          << "offset " << offset << ": " << again.LastRejection();
      // Compared with the first export, not with the corrupted input: an accepted list may be
      // written in another form, for instance with duplicates turned into plain strings. What has
      // to hold is that a second pass changes nothing more.
      ASSERT_EQ(again.Export(second), exported) << "offset " << offset;
    }
  }
  // Without this the test would also pass if each corruption were refused and the round trip were
  // not reached at all.
  EXPECT_GT(accepted, 0u);  // text and GUID bytes carry no structure
}

// DUPLICATE blocks decode into copies of a text: one 8,000-character string copied a thousand
// times and more would export a string package longer than its 24-bit length can say (and, the
// last one, take gigabytes). Such lists are refused before the copies are made, and change
// nothing.
TEST_F(HiiDatabaseFixture, ListsThatDecodeBeyondThe24BitPackageLengthAreRefused) {
  for (const char* name : {"hii-duplicate-amplification.bin", "hii-duplicate-amplification-view.bin",
                           "hii-duplicate-memory-blowup.bin"}) {
    // Adds the file name to a failure, which would otherwise not tell which pass of the loop it
    // came from.
    SCOPED_TRACE(name);
    const Bytes list = zorvane::test::ReadBadInput(name);
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(Database()->NewPackageList(Database(), AsList(list), nullptr, &handle),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(hii_.LastRejection().find("24-bit"), std::string::npos) << hii_.LastRejection();
    EXPECT_EQ(Database()->UpdatePackageList(Database(), page_handle_, AsList(list)),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(hii_.Handles(), std::vector<EFI_HII_HANDLE>{page_handle_});
    EXPECT_EQ(ExportPage(), page_);
  }
}

// Duplicates that stay within the length are decoded, exported as plain strings, and the export
// registers again to the same bytes.
TEST_F(HiiDatabaseFixture, DuplicatesWithinThe24BitLengthExportAndRegisterAgain) {
  Bytes blocks = Ucs2Block(std::u16string(8000, u'A'));
  for (int copy = 0; copy < 100; ++copy) {
    // Each duplicate takes 3 bytes in the list and names id 1, low byte first. The copies get ids
    // 2 to 101.
    blocks.insert(blocks.end(), {EFI_HII_SIBT_DUPLICATE, 0x01, 0x00});
  }
  blocks.push_back(EFI_HII_SIBT_END);
  const Bytes list =
      PackageListBytes(kOtherListGuid, {StringPackageBytes("en-US", blocks)});
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(Database()->NewPackageList(Database(), AsList(list), nullptr, &handle), EFI_SUCCESS)
      << hii_.LastRejection();
  const Bytes exported = *hii_.Export(handle);
  // List header 20, end package 4, string header 46, tag with NUL 6, END block 1, then 101 strings
  // of 16,003 bytes: 1,616,380 in all. Duplicates are written out in full, so the export is far
  // larger than the input but stays under the 24-bit limit.
  EXPECT_EQ(exported.size(), sizeof(EFI_HII_PACKAGE_LIST_HEADER) + 4 + 46 + 6 + 1 +
                                 101 * (1 + 2 * 8001));
  // The last id, 1 + 100, shows that all the copies were numbered.
  EXPECT_EQ(hii_.GetString(handle, 101, "en-US"), std::u16string(8000, u'A'));
  SimulatedHiiDatabase other;
  EFI_HII_HANDLE again = nullptr;
  ASSERT_EQ(other.NewPackageList(AsList(exported), nullptr, &again), EFI_SUCCESS)
      << other.LastRejection();
  EXPECT_EQ(other.Export(again), exported);
}

// An update replaces the packages whose type occurs in the new list, keeps those of other types
// and appends the new ones behind them. The test applies it twice, first with a form and then with
// a string package, to see both the kept and the replaced side.
TEST_F(Update, ReplacesThePackagesOfTheTypesItCarries) {
  EFI_STRING_ID id = 0;
  ASSERT_EQ(NewString("en-US", u"CPU0", &id), EFI_SUCCESS);
  // Only a form package: the string packages, with the new string, stay in front of it.
  const Bytes new_form = FormPackageBytes({0x0E, 0x97, 0xFE, 0x38, 0xF3, 0xDB, 0xBE, 0x93, 0xD6,
                                           0x46, 0xAD, 0xF5, 0xC1, 0x7C, 0x22, 0x36, 0xD8, 0x38,
                                           0x02, 0x00, 0x03, 0x00, 0x00, 0x29, 0x02});
  // The temporary list lives until the end of this statement, which covers the call.
  ASSERT_EQ(Database()->UpdatePackageList(Database(), page_handle_,
                                          AsList(PackageListBytes(kOtherListGuid, {new_form}))),
            EFI_SUCCESS);
  Bytes exported = ExportPage();
  EXPECT_EQ(Bytes(exported.begin(), exported.begin() + 16),
            Bytes(page_.begin(), page_.begin() + 16));  // the GUID stays
  // Counts back from the end: 4 bytes for the end package, then the new form, which shows that it
  // is the last package before it.
  EXPECT_EQ(Bytes(exported.end() - 4 - static_cast<ptrdiff_t>(new_form.size()), exported.end() - 4),
            new_form);
  EXPECT_EQ(hii_.GetString(page_handle_, id, "en-US"), u"CPU0");
  EXPECT_EQ(hii_.Handles(), std::vector<EFI_HII_HANDLE>{page_handle_});

  // Only one string package: both string packages go, the new one comes behind the form.
  const Bytes german = StringPackageBytes("de-DE", Concat({Ucs2Block(u"Deutsch"), EndBlock()}));
  ASSERT_EQ(Database()->UpdatePackageList(Database(), page_handle_,
                                          AsList(PackageListBytes(kOtherListGuid, {german}))),
            EFI_SUCCESS);
  // The GUID is the page's although both updates carried another one, and nothing of the original
  // packages is left.
  EXPECT_EQ(ExportPage(), PackageListBytes(kPageFormSetGuid, {new_form, german}));
  EXPECT_EQ(LanguageList(), "de-DE");
  EXPECT_EQ(NewString("en-US", u"x", &id), EFI_NOT_FOUND);
  ASSERT_EQ(NewString("de-DE", u"x", &id), EFI_SUCCESS);
  // The next id follows from the strings now present. The German package defines only id 1, so
  // counting resumes at 2 although ids up to 8 were in use before the update.
  EXPECT_EQ(id, 2);
}

// Uses the database's own export as the update, so the strings added at run time must come back
// from the bytes alone. The next id shows that the numbering was rebuilt from them too: id is 8,
// next is 9.
TEST_F(Update, AnExportedListHandedBackIsParsedAgain) {
  EFI_STRING_ID id = 0;
  ASSERT_EQ(NewString("en-US", u"CPU0", &id), EFI_SUCCESS);
  ASSERT_EQ(SetString(id, "fr-FR", u"CPU0"), EFI_SUCCESS);
  const Bytes exported = ExportPage();
  ASSERT_EQ(Database()->UpdatePackageList(Database(), page_handle_, AsList(exported)),
            EFI_SUCCESS);
  EXPECT_EQ(ExportPage(), exported);
  EXPECT_EQ(hii_.GetString(page_handle_, id, "fr-FR"), u"CPU0");
  EFI_STRING_ID next = 0;
  ASSERT_EQ(NewString("fr-FR", u"CPU1", &next), EFI_SUCCESS);
  EXPECT_EQ(next, id + 1);
}

// Registers the same list again after its removal. The new handle must differ from the old one, so
// that a stale handle keeps answering as unknown instead of reaching the later list.
TEST_F(HiiDatabaseFixture, HandlesAreNeverReused) {
  const Bytes other = PackageListBytes(kOtherListGuid, {FormPackageBytes({0x29, 0x02})});
  EFI_HII_HANDLE first = nullptr;
  ASSERT_EQ(Database()->NewPackageList(Database(), AsList(other), nullptr, &first), EFI_SUCCESS);
  ASSERT_EQ(Database()->RemovePackageList(Database(), first), EFI_SUCCESS);
  EXPECT_EQ(Database()->RemovePackageList(Database(), first), EFI_NOT_FOUND);
  EFI_HII_HANDLE second = nullptr;
  ASSERT_EQ(Database()->NewPackageList(Database(), AsList(other), nullptr, &second), EFI_SUCCESS);
  EXPECT_NE(second, first);
  EXPECT_NE(second, page_handle_);
  EXPECT_FALSE(hii_.Export(first).has_value());
  EXPECT_EQ(hii_.Handles(), (std::vector<EFI_HII_HANDLE>{page_handle_, second}));
}

TEST_F(HiiDatabaseFixture, ANullHandleExportsEveryListInRegistrationOrder) {
  const Bytes other = PackageListBytes(kOtherListGuid, {FormPackageBytes({0x29, 0x02})});
  EFI_HII_HANDLE second = nullptr;
  ASSERT_EQ(Database()->NewPackageList(Database(), AsList(other), nullptr, &second), EFI_SUCCESS);

  UINTN size = 0;
  ASSERT_EQ(Database()->ExportPackageLists(Database(), nullptr, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);
  // The size is the sum of both lists, 641 + 30 = 671, as they are written back to back, each with
  // its own header and end package.
  Bytes all(size);
  ASSERT_EQ(Database()->ExportPackageLists(
                Database(), nullptr, &size,
                reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(all.data())),
            EFI_SUCCESS);
  EXPECT_EQ(all, Concat({page_, other}));

  EFI_HII_HANDLE handles[2] = {};
  size = sizeof handles;
  ASSERT_EQ(Database()->ListPackageLists(Database(), EFI_HII_PACKAGE_FORMS, nullptr, &size,
                                         handles),
            EFI_SUCCESS);
  EXPECT_EQ(size, sizeof handles);
  EXPECT_EQ(handles[0], page_handle_);
  EXPECT_EQ(handles[1], second);
  // The call has overwritten `size`, so the capacity has to be set again before the next one.
  size = sizeof handles;
  ASSERT_EQ(Database()->ListPackageLists(Database(), EFI_HII_PACKAGE_STRINGS, nullptr, &size,
                                         handles),
            EFI_SUCCESS);
  // The second list has a form package only, so one handle is reported. handles[1] still holds the
  // result of the previous call and is not looked at.
  EXPECT_EQ(size, sizeof(EFI_HII_HANDLE));
  EXPECT_EQ(handles[0], page_handle_);
}

TEST_F(Faults, NextCallFailsAfterTheGivenNumberOfCalls) {
  // The last argument is the number of calls let through first: one succeeds, the second fails,
  // and the third succeeds again because the fault is used up.
  hii_.FailNextCall(HiiOperation::NewString, EFI_DEVICE_ERROR, 1);
  EFI_STRING_ID id = 0;
  EXPECT_EQ(NewString("en-US", u"a", &id), EFI_SUCCESS);
  EXPECT_EQ(id, 8);
  // Reset so that the check after the failed call can tell whether the id was written.
  id = 0;
  EXPECT_EQ(NewString("en-US", u"b", &id), EFI_DEVICE_ERROR);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(NewString("en-US", u"c", &id), EFI_SUCCESS);
  EXPECT_EQ(id, 9);  // the failed call took no id
  // The call that was made to fail is counted as well.
  EXPECT_EQ(hii_.CallCount(HiiOperation::NewString), 3u);

  // Without a count the very next call fails. The same sizing call afterwards gives its normal
  // answer.
  hii_.FailNextCall(HiiOperation::ExportPackageLists, EFI_OUT_OF_RESOURCES);
  UINTN size = 0;
  EXPECT_EQ(Database()->ExportPackageLists(Database(), page_handle_, &size, nullptr),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Database()->ExportPackageLists(Database(), page_handle_, &size, nullptr),
            EFI_BUFFER_TOO_SMALL);

  // Set for one operation only, so the export on the next line does not use it up.
  hii_.FailNextCall(HiiOperation::UpdatePackageList, EFI_DEVICE_ERROR);
  const Bytes before = ExportPage();
  EXPECT_EQ(Database()->UpdatePackageList(Database(), page_handle_, AsList(page_)),
            EFI_DEVICE_ERROR);
  EXPECT_EQ(ExportPage(), before);
}

TEST_F(Faults, OneLanguageFailsUntilCleared) {
  // The language is matched without regard to case. Unlike FailNextCall, this holds for repeated
  // calls, while en-US is not affected.
  hii_.FailLanguage(HiiOperation::SetString, "FR-fr", EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(SetString(6, "en-US", u"Total"), EFI_SUCCESS);
  EXPECT_EQ(SetString(6, "fr-FR", u"Total"), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(SetString(6, "fr-FR", u"Total"), EFI_OUT_OF_RESOURCES);
  // Still the page's empty text, so the two failed calls stored nothing.
  EXPECT_EQ(hii_.GetString(page_handle_, 6, "fr-FR"), u"");
  hii_.FailNextCall(HiiOperation::GetLanguages, EFI_DEVICE_ERROR);
  UINTN size = 0;
  CHAR8 probe;
  EXPECT_EQ(Strings()->GetLanguages(Strings(), page_handle_, &probe, &size), EFI_DEVICE_ERROR);
  // Lifts the language fault, which would otherwise stay in force, and the same SetString call
  // then succeeds.
  hii_.ClearFaults();
  EXPECT_EQ(SetString(6, "fr-FR", u"Total"), EFI_SUCCESS);
  EXPECT_EQ(LanguageList(), "en-US;fr-FR");
}

}  // namespace
}  // namespace zorvane::sim::test
