// The debug message formatter (FormatDebugText) with fuzzed arguments and a fuzzed buffer size,
// over the image's formats and formats with every odd piece (a missing or mismatched argument,
// "%%", an unknown directive, a lone '%'): it must stay inside the buffer (a heap block of exactly
// that size), end the text with a NUL, and report the length written. Formats are compile-time
// constants, so the format itself is picked, not fuzzed.
//
// Input: byte 0 the buffer size, byte 1 the format, then a signed and an unsigned 64-bit value
// and a byte that picks the string argument (missing bytes read as zero).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "Fuzz/Support/Finding.h"
#include "Platform/Debug/DebugFormat.h"

namespace {

const std::string kLongString(300, 'x');
const CHAR8* const kStrings[] = {nullptr, "", "IioUds", kLongString.c_str()};

struct Values {
  INT64 signed_value;
  UINT64 unsigned_value;
  const CHAR8* string;
};

using Formatter = UINTN (*)(CHAR8* buffer, UINTN size, const Values& values);

const Formatter kFormatters[] = {
    [](CHAR8* buffer, UINTN size, const Values& v) {
      return FormatDebugText<"ASSERT %a(%d): %a\n">(buffer, size, v.string, v.unsigned_value,
                                                     v.string);
    },
    [](CHAR8* buffer, UINTN size, const Values& v) {
      return FormatDebugText<"\nASSERT_EFI_ERROR (Status = %r)\n">(buffer, size, v.unsigned_value);
    },
    [](CHAR8* buffer, UINTN size, const Values& v) {
      return FormatDebugText<"The mNumberofCpus in Zorvane is %d\n">(buffer, size,
                                                                      v.unsigned_value);
    },
    [](CHAR8* buffer, UINTN size, const Values& v) {
      return FormatDebugText<"%d%d%r%r%a">(buffer, size, v.signed_value, v.unsigned_value,
                                           v.signed_value, v.unsigned_value, v.string);
    },
    [](CHAR8* buffer, UINTN size, const Values& v) {
      return FormatDebugText<"%a|%d|%r %q %% %d%a%">(buffer, size, v.unsigned_value, v.string,
                                                      v.string, v.signed_value);
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const size_t buffer_size = data[0];
  const Formatter format = kFormatters[data[1] % std::size(kFormatters)];
  uint8_t value_bytes[17] = {};
  std::memcpy(value_bytes, data + 2, std::min(size - 2, sizeof(value_bytes)));
  Values values = {};
  std::memcpy(&values.signed_value, value_bytes, 8);
  std::memcpy(&values.unsigned_value, value_bytes + 8, 8);
  values.string = kStrings[value_bytes[16] % std::size(kStrings)];

  const auto buffer = std::make_unique<CHAR8[]>(buffer_size == 0 ? 1 : buffer_size);
  const UINTN written = format(buffer_size == 0 ? nullptr : buffer.get(), buffer_size, values);
  if (buffer_size == 0) {
    if (written != 0) {
      zorvane::fuzz::Finding("FormatDebugText wrote into a buffer of size 0");
    }
    return 0;
  }
  if (written >= buffer_size || buffer[written] != '\0' ||
      std::strlen(buffer.get()) != written) {
    zorvane::fuzz::Finding("FormatDebugText's length and NUL disagree with its buffer");
  }
  return 0;
}
