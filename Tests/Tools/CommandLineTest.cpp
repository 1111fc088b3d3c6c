/*
 * Pins down two helpers for command-line arguments: ParseDecimal, which gives a number or nothing,
 * and WhyNotWritable, which gives a reason or nothing when a path can be written.
 */
#include "Tools/CommandLine.h"

#include <gtest/gtest.h>

#include "Tests/Support/ScratchFiles.h"

namespace zorvane::tool {
namespace {

TEST(ParseDecimalTest, TakesDecimalDigitsAloneWithinTheRange) {
  struct Case {
    const char* text;
    std::optional<uint64_t> value;
  };
  // Leading zeros are allowed, but signs, spaces, prefixes, exponents and fractions are not. The
  // two 20-digit numbers would both become 1 in 64-bit wrapping arithmetic, inside the range, so a
  // range check after the conversion would not catch them.
  const Case cases[] = {
      {"4", 4},
      {"255", 255},
      {"007", 7},
      {"0", std::nullopt},  // below the minimum of 1
      {"256", std::nullopt},
      {"", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"+4", std::nullopt},
      {"-4", std::nullopt},
      {"-18446744073709551615", std::nullopt},  // wraps to 1 through strtoul
      {"18446744073709551617", std::nullopt},   // overflows 64 bits
      {"0x10", std::nullopt},
      {"1e2", std::nullopt},
      {"4.0", std::nullopt},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(ParseDecimal(test.text, 1, 255), test.value) << "'" << test.text << "'";
  }
}

// An existing file counts as writable, while a missing parent folder is named in the answer.
TEST(WhyNotWritableTest, NamesWhatStopsTheWrite) {
  const test::ScratchDirectory scratch;
  const test::ScratchFile existing(".txt", "x");
  EXPECT_EQ(WhyNotWritable(scratch.Path() / "new.png"), std::nullopt);
  EXPECT_EQ(WhyNotWritable(existing.Path()), std::nullopt);
  EXPECT_EQ(WhyNotWritable(scratch.Path()), "is a directory");
  EXPECT_EQ(WhyNotWritable(scratch.Path() / "no" / "x.png"),
            "the folder " + (scratch.Path() / "no").string() + " does not exist");
  EXPECT_EQ(WhyNotWritable(""), "an empty path");
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "new.png")) << "nothing is created";
}

}  // namespace
}  // namespace zorvane::tool
