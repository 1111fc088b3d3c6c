// The fields of a PE32+ image's headers that decide whether a UEFI image loader takes it
// (Microsoft's PE format, sections 2 to 6; UEFI 2.10, section 2.1.1).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvane::ovmf::test {

constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint16_t kMachineX64 = 0x8664;

struct PeHeaders {
  std::string error;  // empty when the headers could be read
  uint16_t machine = 0;
  uint16_t optional_magic = 0;
  uint16_t subsystem = 0;
  uint32_t entry_point = 0;
  uint64_t image_base = 0;
  uint32_t image_size = 0;    // SizeOfImage
  uint32_t headers_size = 0;  // SizeOfHeaders
  bool relocations_stripped = false;
  uint32_t import_size = 0;
  uint32_t base_relocation_size = 0;
  uint32_t base_relocation_blocks = 0;  // blocks walked inside the relocation directory
};

// Reads the headers without trusting any offset in them.
[[nodiscard]] PeHeaders ReadPeHeaders(std::span<const uint8_t> image);

// The file offsets, behind the headers, of the 8-byte little-endian words whose value lies inside
// the image as linked (ImageBase to ImageBase + SizeOfImage): absolute addresses of its own, which
// only base relocations make right when the firmware loads it elsewhere.
[[nodiscard]] std::vector<size_t> FindAbsoluteAddresses(std::span<const uint8_t> image,
                                                        const PeHeaders& headers);

}  // namespace zorvane::ovmf::test
