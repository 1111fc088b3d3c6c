// Conversions between the UCS-2 text of HII strings and the UTF-8 the host prints.
#pragma once

#include <string>
#include <string_view>

namespace zorvane::sim {

// Each UCS-2 unit becomes its UTF-8 sequence; a surrogate unit, which UCS-2 does not define,
// becomes U+FFFD.
[[nodiscard]] std::string Ucs2ToUtf8(std::u16string_view text);

// The length of a NUL-terminated CHAR16 string, in units.
[[nodiscard]] size_t Ucs2Length(const char16_t* text);

}  // namespace zorvane::sim
