// The PI checksums (volume 3, 3.2.1.1 and 2.2.3): 16-bit words of a volume header, bytes of a
// file header and of a file's data, each summing to zero.
#pragma once

#include <cstdint>

#include "Tools/FirmwareVolume/ByteSpan.h"

namespace zorvane::firmware {

[[nodiscard]] uint8_t Sum8(ByteView bytes);
// Little-endian 16-bit words; `bytes` has an even length.
[[nodiscard]] uint16_t Sum16(ByteView bytes);

// IntegrityCheck.Header of a file header (24 or 32 bytes): the value that makes the header's
// bytes sum to zero, counting State and IntegrityCheck.File as zero.
[[nodiscard]] uint8_t FileHeaderChecksum(ByteView header);

}  // namespace zorvane::firmware
