// The rewrite of one string package: string 6 replaced in place, new blocks in front of END
// taking the ids behind the highest, the 24-bit length set, and the refusals. The rewritten
// package is read back by the simulated database's own string package parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Library/UefiHiiLib/HiiStringBlockWrite.h"
#include "Library/UefiHiiLib/HiiStringPackageUpdate.h"
#include "Simulator/Hii/StringPackage.h"
#include "Tests/Library/UefiHiiLib/StringBlocks.h"

namespace zorvane::test {
namespace {

constexpr EFI_STRING_ID kTotalLine = 6;
constexpr uint8_t kSentinel = 0xA5;

struct Rewrite {
  EFI_STATUS status = EFI_SUCCESS;
  Bytes package;  // the rewritten package, exactly as long as written
};

Rewrite RunUpdate(const Bytes& package, const char16_t* replacement, const Bytes& appended,
                  size_t capacity_less = 0) {
  StringPackageLayout layout;
  EXPECT_EQ(ScanStringPackage(package.data(), kTotalLine, &layout), EFI_SUCCESS);
  const size_t room = package.size() + appended.size() + 64 - capacity_less;
  Bytes out(room + 1, kSentinel);
  UINTN written = 0;
  Rewrite rewrite;
  const size_t capacity =
      replacement == nullptr
          ? package.size() + appended.size() - capacity_less
          : package.size() - layout.WantedSize + Ucs2StringBlockSize(replacement) +
                appended.size() - capacity_less;
  rewrite.status = UpdateStringPackage(package.data(), layout, replacement, appended.data(),
                                       appended.size(), out.data(), capacity, &written);
  EXPECT_EQ(out[capacity], kSentinel) << "written past the capacity";
  if (rewrite.status == EFI_SUCCESS) {
    EXPECT_EQ(written, capacity);
    rewrite.package.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
  }
  return rewrite;
}

std::u16string TextOf(const sim::StringPackage& package, EFI_STRING_ID id) {
  const std::u16string* text = package.Find(id);
  return text == nullptr ? u"<none>" : *text;
}

TEST(UpdateStringPackageTest, ReplacesStringSixAndAppendsLinesUnderTheNextIds) {
  for (const Bytes& stored : {PageEnglishStrings(), PageFrenchStrings()}) {
    const Bytes appended = Concat({Ucs2Block(u"CPU0"), Ucs2Block(u"CPUID: 000606A0")});
    const Rewrite rewrite = RunUpdate(stored, u"Total CPU Number: 1", appended);
    ASSERT_EQ(rewrite.status, EFI_SUCCESS);

    std::string error;
    const auto parsed = sim::StringPackage::Parse(rewrite.package, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->HighestId(), 9u);
    EXPECT_EQ(TextOf(*parsed, 6), u"Total CPU Number: 1");
    EXPECT_EQ(TextOf(*parsed, 7), u"");
    EXPECT_EQ(TextOf(*parsed, 8), u"CPU0");
    EXPECT_EQ(TextOf(*parsed, 9), u"CPUID: 000606A0");
    // Everything behind the package header and in front of string 6 is as stored (the stored
    // package ends in the empty strings 6 and 7, 3 bytes each, and END).
    const size_t string_six = stored.size() - 3 - 3 - 1;
    EXPECT_TRUE(std::equal(stored.begin() + 4, stored.begin() + string_six,
                           rewrite.package.begin() + 4));
  }
}

TEST(UpdateStringPackageTest, WithoutAReplacementOnlyAppends) {
  const Bytes stored = PageEnglishStrings();
  const Bytes appended = Ucs2Block(u"x");
  const Rewrite rewrite = RunUpdate(stored, nullptr, appended);
  ASSERT_EQ(rewrite.status, EFI_SUCCESS);
  Bytes expected(stored.begin(), stored.end() - 1);
  expected.insert(expected.end(), appended.begin(), appended.end());
  expected.push_back(EFI_HII_SIBT_END);
  reinterpret_cast<EFI_HII_PACKAGE_HEADER*>(expected.data())
      ->SetLength(static_cast<uint32_t>(expected.size()));
  EXPECT_EQ(rewrite.package, expected);
}

TEST(UpdateStringPackageTest, StringSixNotInABlockOfItsOwnIsNotReplaced) {
  struct Case {
    const char* name;
    Bytes blocks;
  };
  const std::vector<Case> cases = {
      {"InASkip", Concat({Ucs2Block(u"1"), Skip1Block(6), Bytes{EFI_HII_SIBT_END}})},
      {"WithAFont", Concat({Skip1Block(5), Ucs2FontBlock(1, u"6"), Bytes{EFI_HII_SIBT_END}})},
      {"BeyondThePackage", Concat({Ucs2Block(u"1"), Bytes{EFI_HII_SIBT_END}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunUpdate(StringPackageOfBlocks("en-US", c.blocks), u"total", {}).status,
              EFI_UNSUPPORTED)
        << c.name;
  }
}

TEST(UpdateStringPackageTest, ARewriteThatDoesNotFitIsRefusedWithNothingWrittenPastTheRoom) {
  EXPECT_EQ(RunUpdate(PageEnglishStrings(), u"Total CPU Number: 1", Ucs2Block(u"x"), 1).status,
            EFI_BAD_BUFFER_SIZE);

  // A 24-bit package length: the appended size alone is checked before anything is copied.
  const Bytes stored = PageEnglishStrings();
  StringPackageLayout layout;
  ASSERT_EQ(ScanStringPackage(stored.data(), kTotalLine, &layout), EFI_SUCCESS);
  const UINTN too_much = EFI_HII_PACKAGE_MAX_LENGTH - stored.size() + 2;
  UINT8 out[1];
  UINTN written = 0;
  EXPECT_EQ(UpdateStringPackage(stored.data(), layout, nullptr, stored.data(), too_much, out,
                                static_cast<UINTN>(-1), &written),
            EFI_BAD_BUFFER_SIZE);
}

}  // namespace
}  // namespace zorvane::test
