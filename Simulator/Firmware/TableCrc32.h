// CRC-32 of a firmware table header (UEFI 2.10, section 4.2: the IEEE 802.3 CRC over HeaderSize
// bytes, computed with the CRC32 field itself zero).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Uefi/SystemTable.h"

namespace zorvane::sim {

[[nodiscard]] uint32_t Crc32(const void* data, size_t size);

// Recomputes Header->CRC32 over the HeaderSize bytes that start at Header.
void UpdateTableCrc32(EFI_TABLE_HEADER* header);

}  // namespace zorvane::sim
