// The UCS-2 string block as written: type byte, little-endian text, NUL, at any alignment, and
// not a byte more.
#include <gtest/gtest.h>

#include "Library/UefiHiiLib/HiiStringBlockWrite.h"
#include "Tests/Library/UefiHiiLib/StringBlocks.h"

namespace zorvane::test {
namespace {

constexpr uint8_t kSentinel = 0xA5;

TEST(Ucs2StringBlockTest, IsWrittenAtAnOddAddressWithNothingAroundItTouched) {
  for (const char16_t* text : {u"", u"CPU7", u"\u0100\u4E00x"}) {
    const Bytes expected = Ucs2Block(text);
    ASSERT_EQ(Ucs2StringBlockSize(text), expected.size());
    Bytes buffer(expected.size() + 2, kSentinel);
    EXPECT_EQ(WriteUcs2StringBlock(buffer.data() + 1, text), expected.size());
    EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.end() - 1), expected);
    EXPECT_EQ(buffer.front(), kSentinel);
    EXPECT_EQ(buffer.back(), kSentinel);
  }
}

}  // namespace
}  // namespace zorvane::test
