// The number-to-text rule and the wide-string helpers of the processor lines.
#include "Cpu/Dxe/Zorvane/WideText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

// No expected text contains this value, so an element that still holds it counts as unwritten.
constexpr char16_t kSentinel = 0xA5A5;
// The longest text, 20 digits and its NUL, takes 21 characters, which leaves 19 sentinels to show
// an overrun.
constexpr size_t kBufferCharacters = 40;

using Buffer = std::array<CHAR16, kBufferCharacters>;

Buffer SentinelBuffer() {
  Buffer buffer;
  buffer.fill(kSentinel);
  return buffer;
}

// Everything behind the NUL at `length` is untouched.
void ExpectUntouchedAfter(const Buffer& buffer, size_t length) {
  // A failed ASSERT_EQ returns from this helper only, so an overrun is reported once, at its first
  // character, and the calling test goes on.
  for (size_t index = length + 1; index < buffer.size(); ++index) {
    ASSERT_EQ(buffer[index], kSentinel) << "character " << index << " was written";
  }
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. The width caps the text: a longer value keeps its leading digits, as 123456 at
// width 5 gives 12345.
struct ValueTextCase {
  const char* name;
  UINTN flags;
  uint64_t value;
  UINTN width;
  const char16_t* expected;
};

// Without the hex flag a row expects decimal. Zero prefix pads to the width, so 2400 at width 8
// becomes 00002400, while a left-justified 96 at width 5 stays 96.
constexpr UINTN kLeft = VALUE_TEXT_LEFT_JUSTIFY;
constexpr UINTN kZeroHex = VALUE_TEXT_ZERO_PREFIX | VALUE_TEXT_HEX;
constexpr UINTN kZero = VALUE_TEXT_ZERO_PREFIX;

// Every flag and width combination the processor lines use.
const ValueTextCase kValueTextCases[] = {
    {"TotalCountPlain", kLeft, 96, 5, u"96"},
    {"TotalCountZero", kLeft, 0, 5, u"0"},
    {"TotalCountFillsWidth", kLeft, 99999, 5, u"99999"},
    {"TotalCountKeepsLeadingFiveDigits", kLeft, 123456, 5, u"12345"},
    {"TotalCountOfOneHundredThousand", kLeft, 100000, 5, u"10000"},
    {"ProcessorNumberPlain", kLeft, 7, 4, u"7"},
    {"ProcessorNumberFillsWidth", kLeft, 9999, 4, u"9999"},
    {"ProcessorNumberTenThousand", kLeft, 10000, 4, u"1000"},
    {"ProcessorNumberKeepsLeadingFourDigits", kLeft, 12345, 4, u"1234"},
    {"SteppingDigit", kZeroHex, 0xA, 1, u"A"},
    {"SteppingZero", kZeroHex, 0, 1, u"0"},
    {"HexWiderThanWidthKeepsLeadingDigit", kZeroHex, 0x1F, 1, u"1"},
    {"CpuidSignature", kZeroHex, 0x000606A6, 8, u"000606A6"},
    {"CpuidAllOnes", kZeroHex, 0xFFFFFFFF, 8, u"FFFFFFFF"},
    {"MicrocodeZero", kZeroHex, 0, 8, u"00000000"},
    {"HexIsUpperCase", kZeroHex, 0xABCDEF, 8, u"00ABCDEF"},
    {"PlatformIdBit63Set", kZeroHex, 0x8000000000000001ULL, 16, u"8000000000000001"},
    {"PlatformIdAllOnes", kZeroHex, 0xFFFFFFFFFFFFFFFFULL, 16, u"FFFFFFFFFFFFFFFF"},
    {"PlatformIdSmall", kZeroHex, 0x1C, 16, u"000000000000001C"},
    {"FrequencyLeadingZeros", kZero, 2400, 8, u"00002400"},
    {"FrequencyZero", kZero, 0, 8, u"00000000"},
    {"FrequencyFillsWidth", kZero, 12345678, 8, u"12345678"},
    {"FrequencyKeepsLeadingEightDigits", kZero, 123456789, 8, u"12345678"},
    {"DecimalLargestValue", kZero, 0xFFFFFFFFFFFFFFFFULL, 20, u"18446744073709551615"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValueTextCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ValueTextCase& c, std::ostream* out) { *out << c.name; }

class ValueToWideTextTest : public testing::TestWithParam<ValueTextCase> {};

TEST_P(ValueToWideTextTest, WritesTheExpectedTextAndNothingBeyond) {
  const ValueTextCase& c = GetParam();
  Buffer buffer = SentinelBuffer();
  const UINTN length = ValueToWideText(buffer.data(), c.flags, c.value, c.width);

  const std::u16string expected(c.expected);
  EXPECT_EQ(std::u16string(buffer.data()), expected);
  EXPECT_EQ(length, expected.size());
  EXPECT_LE(length, c.width);
  // Uses the expected length rather than the returned one, so a wrong return value cannot move the
  // start of the check past a stray write.
  ExpectUntouchedAfter(buffer, expected.size());
}

INSTANTIATE_TEST_SUITE_P(LinesOfThePage, ValueToWideTextTest, testing::ValuesIn(kValueTextCases),
                         [](const testing::TestParamInfo<ValueTextCase>& info) {
                           return std::string(info.param.name);
                         });

// A line is its prefix from a NUL-separated list, then its text written over the prefix's NUL.
TEST(WideStringTest, AsciiTextGoesOverTheLinesNulAndTheListCursorMovesOn) {
  Buffer buffer = SentinelBuffer();
  // The literal holds two entries, split by the embedded NUL; the returned cursor must point just
  // past that NUL.
  const CHAR8* list = "LLC Size (MB): \0next";
  const CHAR8* next = CopyAsciiAsWide(buffer.data(), list);
  EXPECT_EQ(std::string(next), "next");

  // The prefix is 15 characters long, so its NUL sits at index 15, where the second copy starts.
  // The three characters of 1.5 then fill 15 to 17 and put the new NUL at 18.
  EXPECT_EQ(buffer[15], u'\0');
  CopyAsciiAsWide(buffer.data() + 15, "1.5");

  EXPECT_EQ(std::u16string(buffer.data()), u"LLC Size (MB): 1.5");
  ExpectUntouchedAfter(buffer, 18);
}

}  // namespace
