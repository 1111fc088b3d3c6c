// The walk over a string package's blocks: the ids every block type takes, where END and the
// wanted id's block stand, and a clean refusal of every malformed package. Each package is
// walked from a buffer of exactly its length, so a read past it shows under the sanitizers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Library/UefiHiiLib/HiiStringPackageScan.h"
#include "Tests/Library/UefiHiiLib/StringBlocks.h"

namespace zorvane::test {
namespace {

// Builds string packages block by block, scans them for string 6 and checks the reported ids,
// offsets and sizes. Ids are not stored in the blocks: the walk counts them from 1, so a wrongly
// sized or miscounted block shifts everything behind it. Single packages are tested first, valid
// ones against a table of layouts and malformed ones against a table of refusals. The last tests
// scan whole lists, where the results of the string packages are combined into one summary. The
// helpers here write blocks directly so that broken ones can be made too.
constexpr EFI_STRING_ID kWanted = 6;

Bytes Blocks(std::initializer_list<Bytes> blocks) { return Concat(blocks); }
Bytes End() { return {EFI_HII_SIBT_END}; }

// The page's en-US and fr-FR packages as stored: ids 1 to 7, string 6 empty.
TEST(ScanStringPackageTest, ThePagePackagesHoldSevenIdsAndStringSixInItsOwnBlock) {
  struct Expected {
    Bytes package;
    uint32_t length, end_offset, wanted_offset;
  };
  // The English package is 180 bytes long, so END is its last byte at 179, 0xB3. Strings 7 and 6
  // are empty and take 3 bytes each, which puts string 6 at 0xB3 - 6 = 0xAD. The French offsets
  // follow the same way from 280.
  for (const Expected& page : {Expected{PageEnglishStrings(), 180, 0xB3, 0xAD},
                               Expected{PageFrenchStrings(), 280, 0x117, 0x111}}) {
    StringPackageLayout layout;
    ASSERT_EQ(ScanStringPackage(page.package.data(), kWanted, &layout), EFI_SUCCESS);
    EXPECT_EQ(layout.Length, page.length);
    EXPECT_EQ(layout.EndOffset, page.end_offset);
    EXPECT_EQ(layout.HighestId, 7u);
    EXPECT_EQ(layout.WantedBlockType, EFI_HII_SIBT_STRING_UCS2);
    EXPECT_EQ(layout.WantedOffset, page.wanted_offset);
    EXPECT_EQ(layout.WantedSize, 3u);  // 14 00 00: the empty text
  }
}

struct WalkCase {
  const char* name;
  Bytes blocks;  // behind the header, END included
  uint32_t highest_id;
  // A skip that covers id 6 is reported here with its own type, so finding the id does not mean
  // that there is text to replace.
  uint8_t wanted_type;   // the block that holds id 6 (END: none)
  uint32_t wanted_size;  // its size
};

void PrintTo(const WalkCase& walk, std::ostream* out) { *out << walk.name; }

// The length counts the whole block, its 3-byte header included, so it must be at least 3; the
// resize would otherwise cut the header. The 0xEE filler is no text and must be stepped over by
// length alone.
Bytes Ext1(uint8_t length) {
  Bytes block = {EFI_HII_SIBT_EXT1, EFI_HII_SIBT_FONT, length};
  block.resize(length, 0xEE);
  return block;
}

// As Ext1 but with a 16-bit length, which makes the header 4 bytes and the smallest usable length
// 4.
Bytes Ext2(uint16_t length) {
  Bytes block = {EFI_HII_SIBT_EXT2, EFI_HII_SIBT_FONT};
  AppendLe16(block, length);
  block.resize(length, 0xEE);
  return block;
}

// The 32-bit length makes this header 6 bytes, so the length must be at least 6.
Bytes Ext4(uint32_t length) {
  Bytes block = {EFI_HII_SIBT_EXT4, EFI_HII_SIBT_FONT};
  AppendLe32(block, length);
  block.resize(length, 0xEE);
  return block;
}

Bytes StringsUcs2(std::initializer_list<std::u16string> texts, bool font) {
  Bytes block = {font ? EFI_HII_SIBT_STRINGS_UCS2_FONT : EFI_HII_SIBT_STRINGS_UCS2};
  if (font) {
    // The font id stands between the type byte and the count, so the count moves from offset 1 to
    // offset 2.
    block.push_back(3);
  }
  AppendLe16(block, static_cast<uint16_t>(texts.size()));
  for (const std::u16string& text : texts) {
    const Bytes one = Ucs2Block(text);
    // Ucs2Block puts a type byte before each text; inside this block the type is given once, so
    // that byte is dropped and the text with its NUL kept.
    block.insert(block.end(), one.begin() + 1, one.end());
  }
  return block;
}

// Same layout as StringsUcs2, but each text is made of single bytes and ends in one zero byte
// instead of two.
Bytes StringsScsu(std::initializer_list<std::string> texts, bool font) {
  Bytes block = {font ? EFI_HII_SIBT_STRINGS_SCSU_FONT : EFI_HII_SIBT_STRINGS_SCSU};
  if (font) {
    block.push_back(3);
  }
  AppendLe16(block, static_cast<uint16_t>(texts.size()));
  for (const std::string& text : texts) {
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
  }
  return block;
}

class ScanStringPackageWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ScanStringPackageWalkTest, CountsTheIdsOfEveryBlockAndFindsTheWantedOne) {
  const WalkCase& walk = GetParam();
  const Bytes package = StringPackageOfBlocks("en-US", walk.blocks);
  StringPackageLayout layout;
  ASSERT_EQ(ScanStringPackage(package.data(), kWanted, &layout), EFI_SUCCESS);
  EXPECT_EQ(layout.HighestId, walk.highest_id);
  // END is one byte and must be the last of the package.
  EXPECT_EQ(layout.EndOffset, package.size() - 1);
  EXPECT_EQ(layout.WantedBlockType, walk.wanted_type);
  EXPECT_EQ(layout.WantedSize, walk.wanted_size);
}

// Ids are counted from 1. In Skip1CoversTheWantedId, "a" is 1, the skip takes 2 to 8 and "x" is 9,
// so id 6 lies in the 2-byte skip. "sixth" takes 1 + 2 * 6 = 13 bytes, NUL included. In
// BlocksOfSeveralStringsTakeTheirCount the first two blocks use up ids 1 to 4, so the third holds
// 5 to 7; its size is type 1, font 1, count 2 and three texts of 4 bytes, together 16. The zero
// low bytes in the last case must not be taken for a NUL, which is a whole zero character.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ScanStringPackageWalkTest,
    ::testing::Values(
        WalkCase{"OnlyEnd", End(), 0, EFI_HII_SIBT_END, 0},
        WalkCase{"FiveStringsThenWanted",
                 Blocks({Ucs2Block(u"a"), Ucs2Block(u"bc"), Ucs2Block(u""), Ucs2Block(u"d"),
                         Ucs2Block(u"e"), Ucs2Block(u"sixth"), End()}),
                 6, EFI_HII_SIBT_STRING_UCS2, 13},
        WalkCase{"Skip1CoversTheWantedId",
                 Blocks({Ucs2Block(u"a"), Skip1Block(7), Ucs2Block(u"x"), End()}), 9,
                 EFI_HII_SIBT_SKIP1, 2},
        WalkCase{"Skip2ThenTheWantedId",
                 Blocks({Skip2Block(5), Ucs2Block(u"six"), Skip2Block(0x1000), End()}), 0x1006,
                 EFI_HII_SIBT_STRING_UCS2, 9},
        WalkCase{"SkipOfZeroTakesNoId",
                 Blocks({Skip1Block(0), Skip2Block(0), Ucs2Block(u"one"), End()}), 1,
                 EFI_HII_SIBT_END, 0},
        WalkCase{"ExtendedBlocksTakeNoIds",
                 Blocks({Ext1(5), Ucs2Block(u"1"), Ext2(7), Ext4(9), Skip1Block(4),
                         Ucs2Block(u"6"), End()}),
                 6, EFI_HII_SIBT_STRING_UCS2, 5},
        WalkCase{"FontAndScsuBlocksTakeOneIdEach",
                 Blocks({Ucs2FontBlock(1, u"1"), ScsuBlock("2"),
                         Bytes{EFI_HII_SIBT_STRING_SCSU_FONT, 2, 'x', 0},
                         Bytes{EFI_HII_SIBT_DUPLICATE, 1, 0}, Ucs2Block(u"5"),
                         Ucs2FontBlock(4, u"6"), End()}),
                 6, EFI_HII_SIBT_STRING_UCS2_FONT, 6},
        WalkCase{"BlocksOfSeveralStringsTakeTheirCount",
                 Blocks({StringsUcs2({u"1", u"2"}, false), StringsScsu({"3", "4"}, true),
                         StringsUcs2({u"5", u"6", u"7"}, true), StringsScsu({"8"}, false),
                         End()}),
                 8, EFI_HII_SIBT_STRINGS_UCS2_FONT, 16},
        WalkCase{"OddAlignedTextWithZeroLowBytes",
                 Blocks({Ucs2Block(u"\u0100\u0200"), Skip1Block(4), Ucs2Block(u"\u4E00"), End()}),
                 6, EFI_HII_SIBT_STRING_UCS2, 5}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

struct MalformedCase {
  const char* name;
  Bytes package;
};

void PrintTo(const MalformedCase& malformed, std::ostream* out) { *out << malformed.name; }

// Takes the package by value, so the caller's bytes stay as they were, and writes the value low
// byte first.
Bytes WithUint32At(Bytes package, size_t offset, uint32_t value) {
  for (size_t byte = 0; byte < 4; ++byte) {
    package[offset + byte] = static_cast<uint8_t>(value >> (8 * byte));
  }
  return package;
}

// The cut is made before the package is built around the blocks, so the header describes the
// shortened package and the walk meets its end in the middle of a block.
Bytes Truncated(Bytes blocks, size_t by) {
  blocks.resize(blocks.size() - by);
  return StringPackageOfBlocks("en-US", blocks);
}

class ScanStringPackageMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ScanStringPackageMalformedTest, IsRefusedWithoutReadingPastThePackage) {
  const Bytes& package = GetParam().package;
  StringPackageLayout layout;
  // A value no scan here would produce, so a partly written layout shows up after a refusal.
  layout.HighestId = 0xA5A5;
  EXPECT_EQ(ScanStringPackage(package.data(), kWanted, &layout), EFI_INVALID_PARAMETER);
  EXPECT_EQ(layout.HighestId, 0xA5A5u) << "the layout is written only on success";
}

const size_t kHdrSize = offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize);
const size_t kStringInfo = offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset);

// Header cases: 44 bytes are too few for the fixed fields, 181 exceeds the 180-byte package, and
// blocks starting at 180 leave no room for END. Truncated cases: "abc" takes 9 bytes, so cutting 2
// removes the NUL and cutting 1 leaves half of it. One string "a" takes 7 bytes; cutting 5 leaves
// half the count. Two strings take 11; cutting 4 leaves one where two are counted. An EXT2 length
// of 3 is below its 4-byte header. A skip of 0xFFFF uses up the ids, so one more string would be
// 0x10000.
INSTANTIATE_TEST_SUITE_P(
    Packages, ScanStringPackageMalformedTest,
    ::testing::Values(
        MalformedCase{"NotAStringPackage", Package(EFI_HII_PACKAGE_FORMS, Bytes(60, 0))},
        MalformedCase{"ShorterThanItsHeader", Package(EFI_HII_PACKAGE_STRINGS, Bytes(40, 0))},
        MalformedCase{"HdrSizeBeyondThePackage",
                      WithUint32At(PageEnglishStrings(), kHdrSize, 181)},
        MalformedCase{"StringInfoOffsetAtThePackageEnd",
                      WithUint32At(PageEnglishStrings(), kStringInfo, 180)},
        MalformedCase{"StringInfoOffsetInsideTheHeader",
                      WithUint32At(PageEnglishStrings(), kStringInfo, 40)},
        MalformedCase{"NoEndBlock", StringPackageOfBlocks("en-US", Ucs2Block(u"a"))},
        MalformedCase{"BytesBehindTheEndBlock",
                      StringPackageOfBlocks("en-US", Blocks({End(), Ucs2Block(u"a")}))},
        MalformedCase{"TextWithoutItsNul", Truncated(Ucs2Block(u"abc"), 2)},
        MalformedCase{"TextCutInsideACharacter", Truncated(Ucs2Block(u"abc"), 1)},
        MalformedCase{"TruncatedSkip2", Truncated(Skip2Block(3), 1)},
        MalformedCase{"TruncatedCountOfSeveralStrings",
                      Truncated(StringsUcs2({u"a"}, false), 5)},
        MalformedCase{"SeveralStringsFewerThanCounted",
                      Truncated(StringsUcs2({u"a", u"b"}, false), 4)},
        MalformedCase{"ExtendedLengthShorterThanItsHeader",
                      StringPackageOfBlocks("en-US", Blocks({{EFI_HII_SIBT_EXT2, 0, 3, 0}, End()}))},
        MalformedCase{"ExtendedLengthPastThePackage",
                      StringPackageOfBlocks("en-US",
                                            Blocks({{EFI_HII_SIBT_EXT4, 0, 0xFF, 0, 0, 0}, End()}))},
        MalformedCase{"IdsBeyond0xFFFF",
                      StringPackageOfBlocks(
                          "en-US", Blocks({Skip2Block(0xFFFF), Ucs2Block(u"one too many"), End()}))},
        MalformedCase{"UnknownBlockType",
                      StringPackageOfBlocks("en-US", Blocks({{0x7F, 0, 0}, End()}))}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
      return std::string(info.param.name);
    });

TEST(ScanStringPackageTest, TheLastIdIs0xFFFF) {
  // The skip takes ids 1 to 0xFFFE and the string takes 0xFFFF, the largest 16-bit id. One more id
  // is refused, as the IdsBeyond0xFFFF case shows.
  const Bytes package =
      StringPackageOfBlocks("en-US", Blocks({Skip2Block(0xFFFE), Ucs2Block(u"last"), End()}));
  StringPackageLayout layout;
  ASSERT_EQ(ScanStringPackage(package.data(), 0xFFFF, &layout), EFI_SUCCESS);
  EXPECT_EQ(layout.HighestId, 0xFFFFu);
  EXPECT_EQ(layout.WantedBlockType, EFI_HII_SIBT_STRING_UCS2);
}

TEST(ScanStringPackagesTest, ThePageListHoldsIdsUpToSevenAndStringSixEverywhere) {
  Bytes list = PagePackageList();
  StringPackagesSummary summary;
  ASSERT_EQ(ScanStringPackages(ExportOf(list), kWanted, &summary), EFI_SUCCESS);
  EXPECT_EQ(summary.HighestId, 7u);
  // The figure comes from the longer French package, 280 bytes less the 3 of its empty string 6;
  // the English one gives 177. It is the size to which a replacement text is added when the
  // largest result is worked out.
  EXPECT_EQ(summary.LargestLengthWithoutWanted, 280u - 3u);
  EXPECT_TRUE(summary.WantedReplaceableEverywhere);
}

TEST(ScanStringPackagesTest, TheHighestIdOfAnyPackageCountsAndOneMissingStringSixSpoilsIt) {
  // fr-FR covers ids up to 12 but holds string 6 in a SKIP.
  const Bytes french = StringPackageOfBlocks(
      "fr-FR", Blocks({Ucs2Block(u"1"), Skip1Block(10), Ucs2Block(u"12"), End()}));
  Bytes list = PackageList(kPageFormSetGuid,
                           {PageEnglishStrings(), french, PageFormPackage(), EndPackage()});
  StringPackagesSummary summary;
  ASSERT_EQ(ScanStringPackages(ExportOf(list), kWanted, &summary), EFI_SUCCESS);
  EXPECT_EQ(summary.HighestId, 12u);
  // The English package alone would allow the replacement; one package with id 6 inside a skip is
  // enough to rule it out for the list.
  EXPECT_FALSE(summary.WantedReplaceableEverywhere);
}

TEST(ScanStringPackagesTest, AListWithoutStringPackagesHasNothingToReplace) {
  Bytes list = PackageList(kPageFormSetGuid, {PageFormPackage(), EndPackage()});
  StringPackagesSummary summary;
  ASSERT_EQ(ScanStringPackages(ExportOf(list), kWanted, &summary), EFI_SUCCESS);
  EXPECT_EQ(summary.HighestId, 0u);
  // With no string package at all, "everywhere" is reported as false, not as true for want of a
  // counterexample, so a caller does not take the list for one it can change.
  EXPECT_FALSE(summary.WantedReplaceableEverywhere);
}

TEST(ScanStringPackagesTest, AMalformedStringPackageIsReported) {
  // The first package is sound and the second lacks END, so the scan must carry the later failure
  // out instead of answering from the first.
  Bytes list = PackageList(kPageFormSetGuid,
                           {PageEnglishStrings(), StringPackageOfBlocks("fr-FR", Ucs2Block(u"a")),
                            EndPackage()});
  StringPackagesSummary summary;
  EXPECT_EQ(ScanStringPackages(ExportOf(list), kWanted, &summary), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace zorvane::test
