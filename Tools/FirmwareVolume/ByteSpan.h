// Bounded access to firmware bytes: every read names the range it needs and fails with a
// FirmwareFormatError instead of reading past the end, whatever the bytes say.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "Tools/FirmwareVolume/FirmwareFormatError.h"

namespace zorvane::firmware {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// `count` bytes at `offset`, or the error `what` when they are not all there.
[[nodiscard]] inline ByteView Slice(ByteView bytes, uint64_t offset, uint64_t count,
                                    const std::string& what) {
  if (offset > bytes.size() || count > bytes.size() - offset) {
    throw FirmwareFormatError(what + ": needs bytes " + Hex(offset) + " to " + Hex(offset + count) +
                              ", only " + Hex(bytes.size()) + " are there");
  }
  return bytes.subspan(offset, count);
}

// A layout copied out of the bytes at `offset` (the layouts of PiFirmwareLayouts.h).
template <typename Layout>
[[nodiscard]] Layout LoadAt(ByteView bytes, uint64_t offset, const std::string& what) {
  static_assert(std::is_trivially_copyable_v<Layout>);
  Layout layout;
  std::memcpy(&layout, Slice(bytes, offset, sizeof(Layout), what).data(), sizeof(Layout));
  return layout;
}

template <typename Layout>
void StoreAt(Bytes& bytes, size_t offset, const Layout& layout) {
  static_assert(std::is_trivially_copyable_v<Layout>);
  if (offset > bytes.size() || sizeof(Layout) > bytes.size() - offset) {
    throw FirmwareFormatError("internal: a store at " + Hex(offset) + " runs past " +
                              Hex(bytes.size()));
  }
  std::memcpy(bytes.data() + offset, &layout, sizeof(Layout));
}

template <typename Layout>
requires std::is_trivially_copyable_v<Layout>
void Append(Bytes& bytes, const Layout& layout) {
  const size_t at = bytes.size();
  bytes.resize(at + sizeof(Layout));
  std::memcpy(bytes.data() + at, &layout, sizeof(Layout));
}

inline void Append(Bytes& bytes, ByteView more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

[[nodiscard]] constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The 24-bit size fields of file and section headers.
[[nodiscard]] constexpr uint32_t Size24(const uint8_t (&size)[3]) {
  return size[0] | (uint32_t{size[1]} << 8) | (uint32_t{size[2]} << 16);
}
constexpr void SetSize24(uint8_t (&size)[3], uint32_t value) {
  size[0] = static_cast<uint8_t>(value);
  size[1] = static_cast<uint8_t>(value >> 8);
  size[2] = static_cast<uint8_t>(value >> 16);
}

}  // namespace zorvane::firmware
