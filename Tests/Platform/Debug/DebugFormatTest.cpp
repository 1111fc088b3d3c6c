// The debug message formatter: directives, argument kinds, status names and truncation.
#include "Platform/Debug/DebugFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

constexpr size_t kBufferSize = 256;

template <typename... Arguments>
std::string Format(const char* format, Arguments... values) {
  char buffer[kBufferSize];
  const DebugArgument gathered[] = {MakeDebugArgument(values)..., DebugArgument(0)};
  const UINTN length = FormatDebugText(buffer, sizeof(buffer), format, gathered,
                                       sizeof...(values));
  EXPECT_EQ(length, std::char_traits<char>::length(buffer));
  return std::string(buffer, length);
}

TEST(DebugFormatTest, AsciiStrings) {
  EXPECT_EQ(Format("plain text\n"), "plain text\n");
  EXPECT_EQ(Format("[%a]", "abc"), "[abc]");
  EXPECT_EQ(Format("%a%a", "left", "right"), "leftright");
  EXPECT_EQ(Format("[%a]", ""), "[]");
  EXPECT_EQ(Format("[%a]", static_cast<const char*>(nullptr)), "[(null)]");
  EXPECT_EQ(Format("[%a]", nullptr), "[(null)]");
}

struct DecimalCase {
  const char* name;
  std::string text;
  const char* expected;
};

TEST(DebugFormatTest, DecimalsPrintTheValueOfTheirType) {
  const DecimalCase cases[] = {
      {"zero", Format("%d", 0), "0"},
      {"int", Format("%d", 42), "42"},
      {"negative int", Format("%d", -5), "-5"},
      {"INT32 -1 stays -1", Format("%d", INT32{-1}), "-1"},
      {"UINT32 max is not sign-extended", Format("%d", UINT32{0xFFFFFFFF}), "4294967295"},
      {"UINT8", Format("%d", UINT8{200}), "200"},
      {"INT8", Format("%d", INT8{-128}), "-128"},
      {"UINTN max", Format("%d", ~UINTN{0}), "18446744073709551615"},
      {"INT64 min", Format("%d", INT64{INT64_MIN}), "-9223372036854775808"},
      {"bool", Format("%d", true), "1"},
      {"line number", Format("(%d)", UINTN{1234}), "(1234)"},
      {"enumeration", Format("%d", EfiBootServicesData), "4"},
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
    EXPECT_EQ(Format("%r", c.status), c.expected) << std::hex << c.status;
  }
}

// Every name, as UEFI 2.10 appendix D spells it: the image keeps them packed, and each must come
// back whole.
TEST(DebugFormatTest, EveryStatusNameComesBackWhole) {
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
    char hex[32];
    std::snprintf(hex, sizeof(hex), "0x%llX",
                  static_cast<unsigned long long>(EfiErrorCode(code)));
    EXPECT_EQ(Format("%r", EfiErrorCode(code)),
              errors[code - 1] != nullptr ? errors[code - 1] : hex) << code;
  }
  for (size_t code = 1; code <= std::size(warnings); ++code) {
    EXPECT_EQ(Format("%r", EFI_STATUS{code}), warnings[code - 1]) << code;
  }
}

TEST(DebugFormatTest, StatusAssertionMessage) {
  EXPECT_EQ(Format("\nASSERT_EFI_ERROR (Status = %r)\n", EFI_OUT_OF_RESOURCES),
            "\nASSERT_EFI_ERROR (Status = Out of Resources)\n");
}

TEST(DebugFormatTest, PercentSignsAndUnknownDirectives) {
  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%%d", 7), "%d");
  EXPECT_EQ(Format("%q%d", 7), "%q7");
  EXPECT_EQ(Format("end %"), "end %");
}

TEST(DebugFormatTest, MissingOrMismatchedArgumentsPrintAMarker) {
  EXPECT_EQ(Format("%d and %a"), "<?> and <?>");
  EXPECT_EQ(Format("%a|%d", 5, "text"), "<?>|<?>");
  EXPECT_EQ(Format("%r", "text"), "<?>");
  // A marker consumes its argument, so the next directive takes the next one.
  EXPECT_EQ(Format("%a %d", 1, 2), "<?> 2");
  EXPECT_EQ(Format("%d %d", 1), "1 <?>");
}

TEST(DebugFormatTest, LongTextIsTruncatedInsideTheBuffer) {
  constexpr uint8_t kSentinel = 0xA5;
  std::array<char, kBufferSize + 8> storage;
  storage.fill(static_cast<char>(kSentinel));
  const std::string long_string(300, 'x');
  const DebugArgument arguments[] = {long_string.c_str()};

  const UINTN length = FormatDebugText(storage.data(), kBufferSize, "%a", arguments, 1);

  EXPECT_EQ(length, kBufferSize - 1);
  EXPECT_EQ(storage[kBufferSize - 1], '\0');
  EXPECT_EQ(std::string(storage.data()), std::string(kBufferSize - 1, 'x'));
  for (size_t index = kBufferSize; index < storage.size(); ++index) {
    EXPECT_EQ(static_cast<uint8_t>(storage[index]), kSentinel) << "overrun at " << index;
  }
}

TEST(DebugFormatTest, TruncationInsideANumberOrAName) {
  std::array<char, 8> storage;
  storage.fill('#');
  const DebugArgument number[] = {UINTN{123456789}};
  EXPECT_EQ(FormatDebugText(storage.data(), 6, "%d", number, 1), 5u);
  EXPECT_STREQ(storage.data(), "12345");
  EXPECT_EQ(storage[6], '#');

  const DebugArgument status[] = {EFI_OUT_OF_RESOURCES};
  EXPECT_EQ(FormatDebugText(storage.data(), 4, "%r", status, 1), 3u);
  EXPECT_STREQ(storage.data(), "Out");
}

TEST(DebugFormatTest, DegenerateBuffers) {
  char one = '#';
  EXPECT_EQ(FormatDebugText(&one, 1, "text", nullptr, 0), 0u);
  EXPECT_EQ(one, '\0');

  char untouched = '#';
  EXPECT_EQ(FormatDebugText(&untouched, 0, "text", nullptr, 0), 0u);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(FormatDebugText(nullptr, 16, "text", nullptr, 0), 0u);

  char buffer[8] = "#######";
  EXPECT_EQ(FormatDebugText(buffer, sizeof(buffer), nullptr, nullptr, 0), 0u);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
