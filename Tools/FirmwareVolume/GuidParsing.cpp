/*
 * Turns GUID text into an EFI_GUID without throwing: malformed input gives an empty result.
 * ParseGuidText fixes the length and dash positions first, then HexField reads each run of digits
 * at a fixed offset.
 */
#include "Tools/FirmwareVolume/GuidParsing.h"

#include <cstdint>

namespace zorvane::firmware {

namespace {

// `digits` hex digits of `text` at `at` as a number, or nothing.
std::optional<uint32_t> HexField(std::string_view text, size_t at, size_t digits) {
  uint32_t value = 0;
  // There is no bounds check here, so the caller must ensure that at + digits lies within the
  // text; more than 8 digits would overflow the value.
  for (size_t index = at; index < at + digits; ++index) {
    const char c = text[index];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) {
      return std::nullopt;
    }
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<EFI_GUID> ParseGuidText(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    return std::nullopt;
  }
  const auto data1 = HexField(text, 0, 8);
  const auto data2 = HexField(text, 9, 4);
  const auto data3 = HexField(text, 14, 4);
  if (!data1 || !data2 || !data3) {
    return std::nullopt;
  }
  EFI_GUID guid{*data1, static_cast<UINT16>(*data2), static_cast<UINT16>(*data3), {}};
  // The last eight bytes are read in text order, a pair at a time; the jump from 21 to 24 skips
  // the dash at 23.
  constexpr size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (size_t index = 0; index < 8; ++index) {
    const auto byte = HexField(text, kByteAt[index], 2);
    if (!byte) {
      return std::nullopt;
    }
    guid.Data4[index] = static_cast<UINT8>(*byte);
  }
  return guid;
}

}  // namespace zorvane::firmware
