// Language tags (RFC 4646) as the HII string protocol compares them: ASCII, without regard to
// case (RFC 4646, section 2.1.1: "The tags and their subtags ... are case insensitive").
#pragma once

#include <string_view>

namespace zorvane::sim {

[[nodiscard]] constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool LanguageTagsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

static_assert(LanguageTagsEqual("en-US", "EN-us"));
static_assert(!LanguageTagsEqual("en-US", "en-UK"));
static_assert(!LanguageTagsEqual("en", "en-US"));

}  // namespace zorvane::sim
