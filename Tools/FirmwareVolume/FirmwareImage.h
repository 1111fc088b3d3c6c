// A flash image as read: its firmware volumes, their files and sections, and the volumes nested
// in volume-image sections (also inside LZMA-compressed GUID-defined sections, whose decoded
// bytes the section keeps). Every offset is from the start of the buffer the node was read from:
// the flash image, or the decoded data of the nearest enclosing LZMA section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Tools/FirmwareVolume/ByteSpan.h"
#include "Tools/FirmwareVolume/PiFirmwareLayouts.h"

namespace zorvane::firmware {

struct FirmwareVolume;

struct FirmwareSection {
  uint8_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;  // header included
  uint64_t header_size = 0;
  // GUID-defined sections.
  std::optional<EFI_GUID> definition_guid;
  uint16_t data_offset = 0;
  uint16_t guided_attributes = 0;
  bool lzma = false;  // its data was decoded into `decoded`
  Bytes decoded;
  // Encapsulated sections: of a GUID-defined section (in `decoded` when `lzma`).
  std::vector<FirmwareSection> children;
  // A volume-image section's volume (zero or one).
  std::vector<FirmwareVolume> volumes;
  // USER_INTERFACE and VERSION sections.
  std::string text;
  uint16_t build_number = 0;
};

struct FirmwareFile {
  EFI_GUID name{};
  uint8_t type = 0;
  uint8_t attributes = 0;
  uint8_t state = 0;  // as stored
  uint64_t offset = 0;
  uint64_t size = 0;  // header included
  uint64_t header_size = 0;
  bool deleted = false;
  std::vector<FirmwareSection> sections;
  std::string ui_name;  // from its USER_INTERFACE section, if any
};

struct FirmwareVolume {
  unsigned index = 0;  // in the listing's pre-order: the --fv number
  uint64_t offset = 0;
  uint64_t length = 0;
  EFI_GUID file_system{};
  uint32_t attributes = 0;
  uint16_t header_length = 0;
  std::optional<EFI_GUID> fv_name;  // from the extended header
  bool ffs = false;                 // an FFS2/FFS3 volume whose files were read
  bool ffs3 = false;
  std::vector<FirmwareFile> files;
  uint64_t free_offset = 0;  // from the volume start; the space after the last file
  uint64_t free_size = 0;
  bool free_space_erased = true;  // every byte of the free space reads the erase value
  std::string where;              // "volume FV2 at 0x1C in ...", for messages

  [[nodiscard]] bool ErasePolarity() const {
    return (attributes & kVolumeAttributeErasePolarity) != 0;
  }
  [[nodiscard]] uint8_t ErasedByte() const { return ErasePolarity() ? 0xFF : 0x00; }
};

struct FirmwareImage {
  uint64_t size = 0;
  std::vector<FirmwareVolume> volumes;  // top-level, in flash order
  // Signatures "_FVH" whose header did not hold up, each with the reason: not taken for volumes.
  std::vector<std::string> skipped;
};

// Limits of the reader, so that no input can make it use unbounded memory or recursion.
struct FirmwareReadLimits {
  unsigned max_depth = 8;                       // volumes inside volumes
  uint64_t max_decoded_section = 256ull << 20;  // one LZMA section's uncompressed size
  uint64_t max_decoded_total = 512ull << 20;    // all of them together
};

// Reads a flash image: every volume found by its signature at 8-byte-aligned offsets whose
// header holds up (the others go to `skipped`). Throws FirmwareFormatError when no volume is
// found, or a volume's files or sections, or a nested volume, are malformed.
[[nodiscard]] FirmwareImage ReadFirmwareImage(ByteView flash,
                                              const FirmwareReadLimits& limits = {});

// Reads one firmware file (a whole .ffs) on its own, as an FFS2/FFS3 volume would hold it.
[[nodiscard]] FirmwareFile ReadFirmwareFile(ByteView file_bytes, const std::string& what);

// Calls `visit(volume)` for every volume of the image, nested ones included, in pre-order.
template <typename Visit>
void ForEachVolume(const std::vector<FirmwareVolume>& volumes, Visit&& visit);

[[nodiscard]] const char* FileTypeName(uint8_t type);
[[nodiscard]] const char* SectionTypeName(uint8_t type);

// Definitions below.
template <typename Visit>
void ForEachVolumeInSections(const std::vector<FirmwareSection>& sections, Visit&& visit) {
  for (const FirmwareSection& section : sections) {
    ForEachVolume(section.volumes, visit);
    ForEachVolumeInSections(section.children, visit);
  }
}

template <typename Visit>
void ForEachVolume(const std::vector<FirmwareVolume>& volumes, Visit&& visit) {
  for (const FirmwareVolume& volume : volumes) {
    visit(volume);
    for (const FirmwareFile& file : volume.files) {
      ForEachVolumeInSections(file.sections, visit);
    }
  }
}

}  // namespace zorvane::firmware
