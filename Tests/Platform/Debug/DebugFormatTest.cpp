// The debug message formatter: directives, argument kinds, status names and truncation.
#include "Platform/Debug/DebugFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Holds every text built through Formatted whole, so those tests see no truncation; the truncation
// tests choose their own sizes.
constexpr size_t kBufferSize = 256;

// The format is a template argument, so each format text and set of argument types gets its own
// instantiation. Arguments are taken by value: a string literal arrives as const char*, while a
// bare nullptr keeps its own type.
template <DebugFormatText Format, typename... Arguments>
std::string Formatted(Arguments... values) {
  char buffer[kBufferSize];
  const UINTN length = FormatDebugText<Format>(buffer, sizeof(buffer), values...);
  // The buffer starts uninitialised, so this also shows that the formatter wrote a terminator and
  // left it out of the returned length.
  EXPECT_EQ(length, std::char_traits<char>::length(buffer));
  return std::string(buffer, length);
}

// A text that puts itself, as the reports' packed texts do.
struct PutsItself {
  const char* text;
  // The brackets show that the formatter called this method rather than reading the pointer
  // itself. A null text is passed on to PutString, which prints "(null)" between them.
  void Put(DebugTextWriter& writer) const {
    writer.Put('<');
    writer.PutString(text);
    writer.Put('>');
  }
};

TEST(DebugFormatTest, AsciiStrings) {
  EXPECT_EQ(Formatted<"plain text\n">(), "plain text\n");
  EXPECT_EQ(Formatted<"[%a]">("abc"), "[abc]");
  EXPECT_EQ(Formatted<"%a%a">("left", "right"), "leftright");
  EXPECT_EQ(Formatted<"[%a]">(""), "[]");
  // A null of pointer type and a bare nullptr are different argument types, and both have to print
  // the same text.
  EXPECT_EQ(Formatted<"[%a]">(static_cast<const char*>(nullptr)), "[(null)]");
  EXPECT_EQ(Formatted<"[%a]">(nullptr), "[(null)]");
}

struct DecimalCase {
  const char* name;
  std::string text;
  const char* expected;
};

TEST(DebugFormatTest, DecimalsPrintTheValueOfTheirType) {
  // The texts are formatted while the table is built, because each argument type needs its own
  // instantiation; a loop over stored values would turn them all into one type. The signed and
  // unsigned rows with all bits set, -1 and 4294967295, show that the type decides the sign.
  const DecimalCase cases[] = {
      {"zero", Formatted<"%d">(0), "0"},
      {"int", Formatted<"%d">(42), "42"},
      {"negative int", Formatted<"%d">(-5), "-5"},
      {"INT32 -1 stays -1", Formatted<"%d">(INT32{-1}), "-1"},
      {"UINT32 max is not sign-extended", Formatted<"%d">(UINT32{0xFFFFFFFF}), "4294967295"},
      {"UINT8", Formatted<"%d">(UINT8{200}), "200"},
      {"INT8", Formatted<"%d">(INT8{-128}), "-128"},
      {"UINTN max", Formatted<"%d">(~UINTN{0}), "18446744073709551615"},
      {"INT64 min", Formatted<"%d">(INT64{INT64_MIN}), "-9223372036854775808"},
      {"bool", Formatted<"%d">(true), "1"},
      {"line number", Formatted<"(%d)">(UINTN{1234}), "(1234)"},
      {"enumeration", Formatted<"%d">(EfiBootServicesData), "4"},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(c.text, c.expected) << c.name;
  }
}

struct StatusCase {
  EFI_STATUS status;
  const char* expected;
};

TEST(DebugFormatTest, StatusNames) {
  // Error codes carry the top bit, so code 29 prints as 0x800000000000001D, while warnings are the
  // small values without it. Warning 4 and the error Buffer Too Small therefore need separate
  // names.
  const StatusCase cases[] = {
      {EFI_SUCCESS, "Success"},
      {EFI_LOAD_ERROR, "Load Error"},
      {EFI_INVALID_PARAMETER, "Invalid Parameter"},
      {EFI_UNSUPPORTED, "Unsupported"},
      {EFI_BUFFER_TOO_SMALL, "Buffer Too Small"},
      {EFI_DEVICE_ERROR, "Device Error"},
      {EFI_OUT_OF_RESOURCES, "Out of Resources"},
      {EFI_NOT_FOUND, "Not Found"},
      {EFI_NOT_STARTED, "Not Started"},
      {EFI_INCOMPATIBLE_VERSION, "Incompatible Version"},
      {EFI_END_OF_FILE, "End of File"},
      {EfiErrorCode(35), "HTTP Error"},
      {1, "Warning Unknown Glyph"},
      {4, "Warning Buffer Too Small"},
      {7, "Warning Reset Required"},
      // Codes without a name print as hexadecimal, whatever their neighbours are.
      {EfiErrorCode(29), "0x800000000000001D"},
      {EfiErrorCode(36), "0x8000000000000024"},
      {EfiErrorCode(0), "0x8000000000000000"},
      {8, "0x8"},
      {0x1234, "0x1234"},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(Formatted<"%r">(c.status), c.expected) << std::hex << c.status;
  }
}

// Every name, as UEFI 2.10 appendix D spells it: the image keeps them packed, and each must come
// back whole.
TEST(DebugFormatTest, EveryStatusNameComesBackWhole) {
  // Indexed by code minus one, so the order matters. The two null entries are codes 29 and 30,
  // which have no name and are expected in hexadecimal.
  const char* const errors[] = {
      "Load Error",       "Invalid Parameter",    "Unsupported",         "Bad Buffer Size",
      "Buffer Too Small", "Not Ready",            "Device Error",        "Write Protected",
      "Out of Resources", "Volume Corrupt",       "Volume Full",         "No Media",
      "Media Changed",    "Not Found",            "Access Denied",       "No Response",
      "No Mapping",       "Time Out",             "Not Started",         "Already Started",
      "Aborted",          "ICMP Error",           "TFTP Error",          "Protocol Error",
      "Incompatible Version", "Security Violation", "CRC Error",         "End of Media",
      nullptr,            nullptr,                "End of File",         "Invalid Language",
      "Compromised Data", "IP Address Conflict",  "HTTP Error"};
  const char* const warnings[] = {"Warning Unknown Glyph",   "Warning Delete Failure",
                                  "Warning Write Failure",   "Warning Buffer Too Small",
                                  "Warning Stale Data",      "Warning File System",
                                  "Warning Reset Required"};
  for (size_t code = 1; code <= std::size(errors); ++code) {
    // An error code has its top bit set and so takes all 16 digits: with "0x" and the terminator
    // that is 19 characters.
    char hex[32];
    std::snprintf(hex, sizeof(hex), "0x%llX",
                  static_cast<unsigned long long>(EfiErrorCode(code)));
    EXPECT_EQ(Formatted<"%r">(EfiErrorCode(code)),
              errors[code - 1] != nullptr ? errors[code - 1] : hex) << code;
  }
  for (size_t code = 1; code <= std::size(warnings); ++code) {
    EXPECT_EQ(Formatted<"%r">(EFI_STATUS{code}), warnings[code - 1]) << code;
  }
}

TEST(DebugFormatTest, StatusAssertionMessage) {
  EXPECT_EQ(Formatted<"\nASSERT_EFI_ERROR (Status = %r)\n">(EFI_OUT_OF_RESOURCES),
            "\nASSERT_EFI_ERROR (Status = Out of Resources)\n");
}

TEST(DebugFormatTest, PercentSignsAndUnknownDirectives) {
  EXPECT_EQ(Formatted<"100%%">(), "100%");
  // The pair of percent signs is used up first, so the "d" is ordinary text and the 7 is left over
  // without effect.
  EXPECT_EQ(Formatted<"%%d">(7), "%d");
  // An unknown directive prints as it stands and takes no argument, so the 7 is still there for
  // "%d".
  EXPECT_EQ(Formatted<"%q%d">(7), "%q7");
  EXPECT_EQ(Formatted<"end %">(), "end %");
}

TEST(DebugFormatTest, MissingOrMismatchedArgumentsPrintAMarker) {
  EXPECT_EQ(Formatted<"%d and %a">(), "<?> and <?>");
  EXPECT_EQ(Formatted<"%a|%d">(5, "text"), "<?>|<?>");
  EXPECT_EQ(Formatted<"%r">("text"), "<?>");
  // A marker consumes its argument, so the next directive takes the next one.
  EXPECT_EQ(Formatted<"%a %d">(1, 2), "<?> 2");
  // Once the arguments run out, a known directive prints the same marker as a mismatch.
  EXPECT_EQ(Formatted<"%d %d">(1), "1 <?>");
}

// A text that puts itself prints where "%a" stands; anywhere else it is a mismatch.
TEST(DebugFormatTest, TextsThatPutThemselves) {
  EXPECT_EQ(Formatted<"[%a]">(PutsItself{"packed"}), "[<packed>]");
  EXPECT_EQ(Formatted<"%a(%d): %a">(PutsItself{"File.cpp"}, 12, PutsItself{nullptr}),
            "<File.cpp>(12): <(null)>");
  // Both numeric and status directives refuse such a text, and each refusal uses up one argument.
  EXPECT_EQ(Formatted<"%d %r">(PutsItself{"x"}, PutsItself{"y"}), "<?> <?>");
}

TEST(DebugFormatTest, LongTextIsTruncatedInsideTheBuffer) {
  constexpr uint8_t kSentinel = 0xA5;
  // The eight bytes past the size given to the formatter belong to the test, so an overrun changes
  // a sentinel instead of foreign memory.
  std::array<char, kBufferSize + 8> storage;
  storage.fill(static_cast<char>(kSentinel));
  const std::string long_string(300, 'x');

  const UINTN length = FormatDebugText<"%a">(storage.data(), kBufferSize, long_string.c_str());

  // Of the 300 characters 255 fit, because the last byte is kept for the terminator. The returned
  // length counts what was stored, not what the whole text would have needed.
  EXPECT_EQ(length, kBufferSize - 1);
  EXPECT_EQ(storage[kBufferSize - 1], '\0');
  EXPECT_EQ(std::string(storage.data()), std::string(kBufferSize - 1, 'x'));
  for (size_t index = kBufferSize; index < storage.size(); ++index) {
    EXPECT_EQ(static_cast<uint8_t>(storage[index]), kSentinel) << "overrun at " << index;
  }
}

// A cut inside a number, a status name, a run of text and a text that puts itself.
TEST(DebugFormatTest, TruncationInsideAPiece) {
  std::array<char, 8> storage;
  storage.fill('#');
  // Size 6 leaves room for five digits, with the terminator at index 5, so index 6 has to keep its
  // '#'. The leading digits are the ones that survive.
  EXPECT_EQ(FormatDebugText<"%d">(storage.data(), 6, UINTN{123456789}), 5u);
  EXPECT_STREQ(storage.data(), "12345");
  EXPECT_EQ(storage[6], '#');

  EXPECT_EQ(FormatDebugText<"%r">(storage.data(), 4, EFI_OUT_OF_RESOURCES), 3u);
  EXPECT_STREQ(storage.data(), "Out");
  // A full buffer takes neither the name nor its hexadecimal form.
  EXPECT_EQ(FormatDebugText<"abc%r">(storage.data(), 4, EFI_NOT_FOUND), 3u);
  EXPECT_STREQ(storage.data(), "abc");

  // Four characters fit: "ab", the number and the "c" of the text after it; "def" is dropped.
  EXPECT_EQ(FormatDebugText<"ab%dcdef">(storage.data(), 5, 7), 4u);
  EXPECT_STREQ(storage.data(), "ab7c");

  // The limit also holds inside the argument's own Put: '<' and 'x' fill the two places, and the
  // later characters, the closing '>' included, are dropped.
  EXPECT_EQ(FormatDebugText<"%a">(storage.data(), 3, PutsItself{"xyz"}), 2u);
  EXPECT_STREQ(storage.data(), "<x");
  // No call above was given more than six bytes, so this one is still as filled.
  EXPECT_EQ(storage[6], '#');
}

TEST(DebugFormatTest, DegenerateBuffers) {
  char one = '#';
  // With one byte there is room for the terminator alone.
  EXPECT_EQ(FormatDebugText<"text">(&one, 1), 0u);
  EXPECT_EQ(one, '\0');

  char untouched = '#';
  // With size zero not even the terminator may be written, so the byte keeps its '#'.
  EXPECT_EQ(FormatDebugText<"text">(&untouched, 0), 0u);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(FormatDebugText<"text">(nullptr, 16), 0u);

  char buffer[8] = "#######";
  // A null format gives an empty text: the terminator replaces the first '#', so the old contents
  // cannot be read as a message.
  EXPECT_EQ(FormatDebugText<nullptr>(buffer, sizeof(buffer)), 0u);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
