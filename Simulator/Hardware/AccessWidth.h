// Widths of bus accesses, and the byte splitting that devices with byte-wide registers share.
#pragma once

#include <cstdint>

namespace zorvane::sim {

enum class AccessWidth : uint8_t { k8 = 1, k16 = 2, k32 = 4 };

[[nodiscard]] constexpr uint32_t ByteCount(AccessWidth width) {
  return static_cast<uint32_t>(width);
}

// What a bus returns when nothing drives it: every data line pulled high.
[[nodiscard]] constexpr uint32_t AllOnes(AccessWidth width) {
  return width == AccessWidth::k32 ? 0xFFFFFFFFu : (1u << (8 * ByteCount(width))) - 1u;
}

// A wide access to byte registers reads consecutive registers, lowest address in the low byte.
template <typename ReadByte>
[[nodiscard]] uint32_t ComposeBytes(AccessWidth width, ReadByte read_byte) {
  uint32_t value = 0;
  for (uint32_t index = 0; index < ByteCount(width); ++index) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(read_byte(index))) << (8 * index);
  }
  return value;
}

template <typename WriteByte>
void SplitBytes(AccessWidth width, uint32_t value, WriteByte write_byte) {
  for (uint32_t index = 0; index < ByteCount(width); ++index) {
    write_byte(index, static_cast<uint8_t>(value >> (8 * index)));
  }
}

}  // namespace zorvane::sim
