// Parsing and re-encoding of one string package: every accepted block type, positional ids
// through SKIP blocks, extended blocks kept in place, header fields kept, the 24-bit limit.
#include <gtest/gtest.h>

#include "Simulator/Hii/StringPackage.h"
#include "Tests/Simulator/Hii/HiiTestData.h"
#include "Tests/Simulator/Hii/PagePackageList.h"

namespace zorvane::sim::test {
namespace {

// A parse failure is recorded without ending the test, because a function that returns a value
// cannot use ASSERT. The caller then gets a minimal "xx" package holding just the end block, so
// its later lines run on a real object. That fallback is dereferenced unchecked, so it relies on
// an end-only package being accepted.
StringPackage ParseOrFail(const Bytes& bytes) {
  std::string error;
  auto package = StringPackage::Parse(bytes, &error);
  EXPECT_TRUE(package.has_value()) << error;
  return package ? std::move(*package) : *StringPackage::Parse(
      StringPackageBytes("xx", EndBlock()), &error);
}

// Copies the encoded span into a vector, so that it compares with the expected Bytes and stays
// independent of the package.
Bytes AsBytes(std::span<const uint8_t> span) { return {span.begin(), span.end()}; }

TEST(StringPackage, ThePageEnglishPackageParsesAndEncodesUnchanged) {
  const Bytes stored(std::begin(kPageEnglishStrings), std::end(kPageEnglishStrings));
  const StringPackage package = ParseOrFail(stored);
  EXPECT_EQ(package.Language(), "en-US");
  EXPECT_EQ(package.HighestId(), 7u);
  EXPECT_EQ(*package.Find(1), u"English");
  EXPECT_EQ(*package.Find(2), u"All Cpu Information");
  EXPECT_EQ(*package.Find(3), u"Display all cpu information");
  // An id with empty text still has a string, so Find returns a pointer to u"". A null pointer
  // means that the id has no text, hence the null check before each dereference.
  for (EFI_STRING_ID id = 4; id <= 7; ++id) {
    ASSERT_NE(package.Find(id), nullptr) << id;
    EXPECT_EQ(*package.Find(id), u"");
  }
  EXPECT_EQ(package.Find(0), nullptr);
  EXPECT_EQ(package.Find(8), nullptr);
  EXPECT_EQ(AsBytes(package.Encoded()), stored);
}

TEST(StringPackage, EveryAcceptedBlockTypeKeepsIdsPositional) {
  // EXT2 FONT block: header (4), FontId, FontSize, FontStyle, FontName "" (13 bytes).
  const Bytes font_block = {EFI_HII_SIBT_EXT2, EFI_HII_SIBT_FONT, 0x0D, 0x00, 0x01, 0x13, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The count is stored low byte first: 0x02, 0x00 announces two strings, which take two ids from
  // a single block.
  Bytes strings = {EFI_HII_SIBT_STRINGS_UCS2, 0x02, 0x00};  // ids 1, 2
  AppendUcs2(strings, u"one");
  AppendUcs2(strings, u"two");
  Bytes font_string = {EFI_HII_SIBT_STRING_UCS2_FONT, 0x01};  // id 7, font 1
  AppendUcs2(font_string, u"seven");
  Bytes stored = StringPackageBytes(
      "de-DE",
      Concat({strings,
              {EFI_HII_SIBT_DUPLICATE, 0x01, 0x00},  // id 3 = "one"
              {EFI_HII_SIBT_SKIP2, 0x03, 0x00},      // ids 4..6 without text
              font_block, font_string, {EFI_HII_SIBT_SKIP1, 0x02},  // ids 8, 9
              EndBlock()}),
      /*language_name=*/1);
  // Patched after building, so the comparison of the encoded bytes also shows that this header
  // field survives the round trip.
  stored[12] = 'W';  // LanguageWindow[0]
  const StringPackage package = ParseOrFail(stored);

  // 2 strings + 1 duplicate + 3 skipped + 1 font string + 2 skipped = 9. The font block takes no
  // id, otherwise "seven" would land on 8.
  EXPECT_EQ(package.HighestId(), 9u);
  EXPECT_EQ(*package.Find(1), u"one");
  EXPECT_EQ(*package.Find(2), u"two");
  EXPECT_EQ(*package.Find(3), u"one");
  EXPECT_EQ(package.Find(4), nullptr);
  EXPECT_EQ(package.Find(6), nullptr);
  EXPECT_EQ(*package.Find(7), u"seven");
  EXPECT_EQ(package.Find(9), nullptr);

  // Re-encoded: one block per string, one SKIP per run of holes, the font block where it stood,
  // the header bytes as stored.
  Bytes expected = StringPackageBytes(
      "de-DE",
      Concat({Ucs2Block(u"one"), Ucs2Block(u"two"), Ucs2Block(u"one"),
              {EFI_HII_SIBT_SKIP1, 0x03}, font_block, font_string, {EFI_HII_SIBT_SKIP1, 0x02},
              EndBlock()}),
      1);
  expected[12] = 'W';
  EXPECT_EQ(AsBytes(package.Encoded()), expected);
  // The re-encoded form is a fixed point: parsing and encoding it once more changes nothing.
  EXPECT_EQ(AsBytes(ParseOrFail(expected).Encoded()), expected);
}

TEST(StringPackage, HolesEncodeAsSkip1OrSkip2AndSetFillsThem) {
  StringPackage package = ParseOrFail(StringPackageBytes("en-US", Concat({Ucs2Block(u"a"),
                                                                          EndBlock()})));
  package.Reserve(301);
  ASSERT_TRUE(package.Set(303, u"z"));  // ids 2..302: one run of 301 holes
  // 301 is 0x012D, stored as 0x2D, 0x01. It is above 255, so the one-byte count of SKIP1 cannot
  // hold it and the run needs SKIP2.
  EXPECT_EQ(AsBytes(package.Encoded()),
            StringPackageBytes("en-US", Concat({Ucs2Block(u"a"), {EFI_HII_SIBT_SKIP2, 0x2D, 0x01},
                                                Ucs2Block(u"z"), EndBlock()})));
  // Filling the first hole shortens the run from 301 to 300, which is 0x012C, and the text of id
  // 303 keeps its position.
  ASSERT_TRUE(package.Set(2, u"b"));
  EXPECT_EQ(AsBytes(package.Encoded()),
            StringPackageBytes("en-US", Concat({Ucs2Block(u"a"), Ucs2Block(u"b"),
                                                {EFI_HII_SIBT_SKIP2, 0x2C, 0x01},
                                                Ucs2Block(u"z"), EndBlock()})));
}

TEST(StringPackage, ReservedIdsAtTheEndStayReserved) {
  StringPackage package = ParseOrFail(StringPackageBytes("en-US", EndBlock()));
  package.Reserve(2);
  const Bytes encoded = AsBytes(package.Encoded());
  // Holes after the last string must be written too, or a package parsed from these bytes would
  // report a lower highest id than the one encoded.
  EXPECT_EQ(encoded, StringPackageBytes("en-US", {EFI_HII_SIBT_SKIP1, 0x02, EFI_HII_SIBT_END}));
  EXPECT_EQ(ParseOrFail(encoded).HighestId(), 2u);
}

TEST(StringPackage, RefusesToOutgrowThe24BitPackageLength) {
  StringPackage package = ParseOrFail(StringPackageBytes("en-US", EndBlock()));
  // 0x400000 characters of two bytes are 0x800000 bytes. One such string fits under the limit of
  // 0xFFFFFF, but two need 0x1000000 for the text alone.
  const std::u16string half(0x400000, u'x');  // 8 MiB of text per string
  ASSERT_TRUE(package.Set(1, half));
  const size_t size = package.Encoded().size();
  // A refused Set must leave the package as it was: no new id and the same encoded size. Replacing
  // id 1 with shorter text still works afterwards.
  EXPECT_FALSE(package.Set(2, half));
  EXPECT_EQ(package.HighestId(), 1u);
  EXPECT_EQ(package.Encoded().size(), size);
  EXPECT_TRUE(package.Set(1, u"short"));
}

}  // namespace
}  // namespace zorvane::sim::test
