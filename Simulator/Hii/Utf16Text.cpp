/*
 * Encodes each UCS-2 unit on its own as one to three UTF-8 bytes, and counts the units before a
 * terminating NUL.
 */
#include "Simulator/Hii/Utf16Text.h"

namespace zorvane::sim {
namespace {

constexpr char16_t kFirstSurrogate = 0xD800;
constexpr char16_t kLastSurrogate = 0xDFFF;
constexpr char16_t kReplacementCharacter = 0xFFFD;

}  // namespace

std::string Ucs2ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (unit >= kFirstSurrogate && unit <= kLastSurrogate) {
      // Replaced before the range tests, so a surrogate pair comes out as two U+FFFD, six bytes in
      // all.
      unit = kReplacementCharacter;
    }
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      // Three bytes from here up: 0x20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
      out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return out;
}

size_t Ucs2Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != u'\0') {
    ++length;
  }
  return length;
}

}  // namespace zorvane::sim
