/*
 * Computes the bitwise, low-bit-first CRC-32 and stamps it into table headers.
 */
#include "Simulator/Firmware/TableCrc32.h"

namespace zorvane::sim {

namespace {
constexpr uint32_t kReflectedPolynomial = 0xEDB88320;  // IEEE 802.3, bit-reversed
}

uint32_t Crc32(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFF;
  for (size_t index = 0; index < size; ++index) {
    crc ^= bytes[index];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ ((crc & 1) ? kReflectedPolynomial : 0);
    }
  }
  // Starting from all ones and inverting here are both part of the standard CRC; empty input gives
  // 0.
  return ~crc;
}

void UpdateTableCrc32(EFI_TABLE_HEADER* header) {
  // The field lies inside the summed bytes, so an old value left here would change the result.
  header->CRC32 = 0;
  header->CRC32 = Crc32(header, header->HeaderSize);
}

}  // namespace zorvane::sim
