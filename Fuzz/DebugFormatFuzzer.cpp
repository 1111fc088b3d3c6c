// The debug message formatter (FormatDebugText) with a fuzzed format, fuzzed arguments and a
// fuzzed buffer size: it must stay inside the buffer (a heap block of exactly that size), end the
// text with a NUL, and report the length written.
//
// Input: byte 0 the buffer size, byte 1 the argument count (up to 8), then per argument a kind
// byte and 8 value bytes (a string argument picks one of kStrings by its value), then the
// format's bytes (a NUL is added behind them).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz/Support/Finding.h"
#include "Platform/Debug/DebugFormat.h"

namespace {

constexpr size_t kMaximumArguments = 8;
constexpr size_t kArgumentBytes = 9;
const std::string kLongString(300, 'x');
const CHAR8* const kStrings[] = {nullptr, "", "IioUds", kLongString.c_str()};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const size_t buffer_size = data[0];
  const size_t count = data[1] % (kMaximumArguments + 1);
  size_t offset = 2;
  std::vector<DebugArgument> arguments;
  for (size_t index = 0; index < count && size - offset >= kArgumentBytes; ++index) {
    uint64_t value = 0;
    std::memcpy(&value, data + offset + 1, sizeof value);
    switch (data[offset] % 3) {
      case 0:
        arguments.emplace_back(static_cast<long long>(value));
        break;
      case 1:
        arguments.emplace_back(static_cast<unsigned long long>(value));
        break;
      default:
        arguments.emplace_back(kStrings[value % std::size(kStrings)]);
        break;
    }
    offset += kArgumentBytes;
  }
  const std::string format(reinterpret_cast<const char*>(data + offset), size - offset);
  const auto buffer = std::make_unique<CHAR8[]>(buffer_size == 0 ? 1 : buffer_size);
  const UINTN written = FormatDebugText(buffer_size == 0 ? nullptr : buffer.get(), buffer_size,
                                        format.c_str(), arguments.data(), arguments.size());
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
