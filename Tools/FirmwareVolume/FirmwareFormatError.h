// The one error of the firmware-volume code: bytes that are not what the PI layouts allow, or a
// request that the image cannot take. The message names the volume, file or section concerned and
// its byte offset.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zorvane::firmware {

class FirmwareFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "0x1A2B", the way every message writes an offset or a size.
[[nodiscard]] std::string Hex(uint64_t value);

}  // namespace zorvane::firmware
