// Small firmware volumes built for the tests, one field at a time, so a test can break exactly
// the field it is about. Volume headers are laid out here by hand; files and sections come from
// the builder, whose bytes FirmwareFileBuilderTest pins down on their own.
#pragma once

#include <cstring>
#include <span>
#include <vector>

#include "Tools/FirmwareVolume/Checksums.h"
#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"
#include "Tools/FirmwareVolume/LzmaSection.h"
#include "Tools/FirmwareVolume/PiFirmwareLayouts.h"

namespace zorvane::firmware::test {

[[nodiscard]] inline EFI_GUID TestGuid(uint8_t number) {
  return {0x7E570000u + number, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, number}};
}

struct VolumeLayout {
  uint64_t length = 0x1000;
  bool ffs3 = false;
  bool erase_polarity = true;
  bool ext_header = false;
};

constexpr size_t kCraftedHeaderLength = sizeof(FirmwareVolumeHeader) + 16;  // one entry and the end

inline void FixVolumeChecksum(Bytes& bytes, size_t offset = 0) {
  FirmwareVolumeHeader header;
  std::memcpy(&header, bytes.data() + offset, sizeof header);
  header.Checksum = 0;
  std::memcpy(bytes.data() + offset, &header, sizeof header);
  const uint16_t sum = Sum16(ByteView(bytes).subspan(offset, header.HeaderLength));
  header.Checksum = static_cast<uint16_t>(0x10000 - sum);
  std::memcpy(bytes.data() + offset, &header, sizeof header);
}

// A volume with `files` one after another at 8-byte-aligned offsets, the rest erased.
[[nodiscard]] inline Bytes CraftVolume(const VolumeLayout& layout,
                                  std::span<const Bytes> files = {}) {
  const uint8_t erased = layout.erase_polarity ? 0xFF : 0x00;
  Bytes bytes(layout.length, erased);
  FirmwareVolumeHeader header{};
  header.FileSystemGuid = layout.ffs3 ? kFileSystem3Guid : kFileSystem2Guid;
  header.FvLength = layout.length;
  header.Signature = kVolumeSignature;
  header.Attributes = layout.erase_polarity ? kVolumeAttributeErasePolarity : 0;
  header.HeaderLength = kCraftedHeaderLength;
  header.Revision = kVolumeRevision;
  size_t offset = kCraftedHeaderLength;
  if (layout.ext_header) {
    header.ExtHeaderOffset = kCraftedHeaderLength;
    const FirmwareVolumeExtHeader ext{TestGuid(0xEE), sizeof(FirmwareVolumeExtHeader)};
    std::memcpy(bytes.data() + offset, &ext, sizeof ext);
    offset += sizeof ext;
  }
  std::memcpy(bytes.data(), &header, sizeof header);
  const FirmwareVolumeBlockMapEntry map[2] = {{1, static_cast<uint32_t>(layout.length)}, {0, 0}};
  std::memcpy(bytes.data() + sizeof header, map, sizeof map);
  FixVolumeChecksum(bytes);
  for (const Bytes& file : files) {
    offset = AlignUp(offset, kFileAlignment);
    std::memcpy(bytes.data() + offset, file.data(), file.size());
    offset += file.size();
  }
  return bytes;
}

[[nodiscard]] inline Bytes CraftFile(const EFI_GUID& name, FileType type,
                                     std::span<const Bytes> sections, uint8_t attributes = 0,
                                     bool erase_polarity = true) {
  return BuildFirmwareFile({.name = name,
                            .type = static_cast<uint8_t>(type),
                            .attributes = attributes,
                            .erase_polarity = erase_polarity},
                           JoinSections(sections));
}

// A DRIVER file with one PE32 section of `image_size` bytes and a name.
[[nodiscard]] inline Bytes CraftDriver(uint8_t number, size_t image_size = 64,
                                       uint8_t attributes = 0) {
  const Bytes sections[] = {BuildSection(SectionType::Pe32, Bytes(image_size, 0x5A)),
                            BuildUserInterfaceSection("Driver" + std::to_string(number))};
  return CraftFile(TestGuid(number), FileType::Driver, sections, attributes);
}

// A GUID-defined LZMA section holding `plain` (a list of sections).
[[nodiscard]] inline Bytes CraftLzmaSection(const Bytes& plain) {
  const Bytes encoded = EncodeLzmaAlone(
      plain, {.Properties = 0x5D, .DictionarySize = 1u << 20, .UncompressedSize = 0});
  const GuidDefinedSectionFields fields{kLzmaCustomDecompressGuid, 24,
                                        kGuidedSectionProcessingRequired};
  Bytes body(sizeof fields + encoded.size());
  std::memcpy(body.data(), &fields, sizeof fields);
  std::memcpy(body.data() + sizeof fields, encoded.data(), encoded.size());
  return BuildSection(SectionType::GuidDefined, body);
}

// OVMF's shape in small: an outer volume whose one file's LZMA section holds a RAW section and
// a volume-image section of `inner`.
[[nodiscard]] inline Bytes CraftNestedImage(const Bytes& inner, uint64_t outer_length = 0x4000) {
  const Bytes plain_sections[] = {BuildSection(SectionType::Raw, Bytes(12, 0x11)),
                                  BuildSection(SectionType::FirmwareVolumeImage, inner)};
  const Bytes lzma[] = {CraftLzmaSection(JoinSections(plain_sections))};
  const Bytes files[] = {CraftFile(TestGuid(0xF0), FileType::FirmwareVolumeImage, lzma)};
  return CraftVolume({.length = outer_length}, files);
}

}  // namespace zorvane::firmware::test
