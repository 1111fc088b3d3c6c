// Little-endian reads and writes of stored HII data, at any alignment.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim {

// Built byte by byte, so host byte order does not matter: 0x34, 0x12 gives 0x1234.
[[nodiscard]] inline uint16_t ReadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Touches exactly three bytes; in a package header the fourth is the type.
[[nodiscard]] inline uint32_t ReadLe24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}
[[nodiscard]] inline uint32_t ReadLe32(const uint8_t* p) {
  // Without the cast, a top byte of 0x80 or more would be shifted into the sign bit of an int.
  return ReadLe24(p) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void WriteLe16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
// Bits 24 to 31 of `value` are dropped, so it must be below 0x1000000 to survive.
inline void WriteLe24(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
}
inline void WriteLe32(uint8_t* p, uint32_t value) {
  WriteLe24(p, value);
  p[3] = static_cast<uint8_t>(value >> 24);
}

inline void AppendLe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace zorvane::sim
