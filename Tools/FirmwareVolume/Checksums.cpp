/*
 * Adds up bytes or little-endian words with wraparound, and derives a file header's checksum from
 * the byte sum as the value that brings it back to zero.
 */
#include "Tools/FirmwareVolume/Checksums.h"

#include <cstddef>

#include "Tools/FirmwareVolume/PiFirmwareLayouts.h"

namespace zorvane::firmware {

uint8_t Sum8(ByteView bytes) {
  uint8_t sum = 0;
  for (uint8_t byte : bytes) {
    sum = static_cast<uint8_t>(sum + byte);
  }
  return sum;
}

uint16_t Sum16(ByteView bytes) {
  uint16_t sum = 0;
  for (size_t index = 0; index + 1 < bytes.size(); index += 2) {
    sum = static_cast<uint16_t>(sum + (bytes[index] | (bytes[index + 1] << 8)));
  }
  return sum;
}

uint8_t FileHeaderChecksum(ByteView header) {
  uint8_t sum = Sum8(header);
  sum = static_cast<uint8_t>(sum - header[offsetof(FfsFileHeader, HeaderChecksum)] -
                             header[offsetof(FfsFileHeader, FileChecksum)] -
                             header[offsetof(FfsFileHeader, State)]);
  // A sum of 0x30 gives 0xD0; a sum of 0 gives 0x100, which the cast cuts to 0.
  return static_cast<uint8_t>(0x100 - sum);
}

}  // namespace zorvane::firmware
