#include "Tools/PeImagePack/PeImagePack.h"

#include <algorithm>
#include <cstring>

namespace zorvane::peimage {
namespace {

// Microsoft's PE format: the DOS header is 64 bytes with e_lfanew at 0x3C; the COFF file header
// is 20 bytes behind the 4-byte signature; the PE32+ optional header is 112 bytes before its
// data directories of 8 bytes each; a section header is 40 bytes.
constexpr size_t kDosHeaderSize = 64;
constexpr size_t kLfanewOffset = 0x3C;
constexpr size_t kSignatureSize = 4;
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kNumberOfSectionsOffset = 2;      // in the file header
constexpr size_t kSizeOfOptionalHeaderOffset = 16;  // in the file header
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr size_t kOptionalHeaderFixedSize = 112;
constexpr size_t kFileAlignmentOffset = 36;   // in the optional header
constexpr size_t kSizeOfHeadersOffset = 60;   // in the optional header
constexpr size_t kCheckSumOffset = 64;        // in the optional header
constexpr size_t kNumberOfRvaAndSizesOffset = 108;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kMaximumDirectories = 16;
// The directories whose contents hold file offsets, which the packing would invalidate.
constexpr size_t kCertificateDirectory = 4;
constexpr size_t kDebugDirectory = 6;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSizeOfRawDataOffset = 16;       // in a section header
constexpr size_t kPointerToRawDataOffset = 20;    // in a section header

uint16_t Read16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(Read16(bytes, offset)) |
         static_cast<uint32_t>(Read16(bytes, offset + 2)) << 16;
}
void Write16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}
void Write32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  Write16(bytes, offset, static_cast<uint16_t>(value));
  Write16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

PackResult Refuse(std::string error) { return PackResult{std::move(error), 0, 0}; }

}  // namespace

PackResult PackPeImage(std::vector<uint8_t>& image) {
  if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') {
    return Refuse("no DOS header (\"MZ\") at offset 0");
  }
  const size_t pe = Read32(image, kLfanewOffset);
  if (pe < kDosHeaderSize || pe > image.size() - kSignatureSize - kFileHeaderSize ||
      std::memcmp(&image[pe], "PE\0\0", kSignatureSize) != 0) {
    return Refuse("e_lfanew (offset 0x3C) does not point at a PE signature");
  }
  const size_t file_header = pe + kSignatureSize;
  const size_t optional = file_header + kFileHeaderSize;
  const size_t optional_size = Read16(image, file_header + kSizeOfOptionalHeaderOffset);
  const size_t section_count = Read16(image, file_header + kNumberOfSectionsOffset);
  if (optional_size < kOptionalHeaderFixedSize || optional_size > image.size() - optional ||
      Read16(image, optional) != kPe32PlusMagic) {
    return Refuse("the optional header is not a PE32+ one");
  }
  const size_t directories = Read32(image, optional + kNumberOfRvaAndSizesOffset);
  if (directories > kMaximumDirectories ||
      optional_size != kOptionalHeaderFixedSize + directories * kDirectoryEntrySize) {
    return Refuse("NumberOfRvaAndSizes does not match SizeOfOptionalHeader");
  }
  const size_t sections = optional + optional_size;
  if (section_count * kSectionHeaderSize > image.size() - sections) {
    return Refuse("the section table runs past the end of the file");
  }
  const uint32_t file_alignment = Read32(image, optional + kFileAlignmentOffset);
  const uint32_t headers_before = Read32(image, optional + kSizeOfHeadersOffset);
  if (file_alignment == 0 || (file_alignment & (file_alignment - 1)) != 0 ||
      headers_before % file_alignment != 0 || headers_before > image.size() ||
      headers_before < sections + section_count * kSectionHeaderSize) {
    return Refuse("SizeOfHeaders or FileAlignment is malformed");
  }
  for (const size_t directory : {kCertificateDirectory, kDebugDirectory}) {
    if (directory < directories &&
        Read32(image, optional + kOptionalHeaderFixedSize + directory * kDirectoryEntrySize +
                          4) != 0) {
      return Refuse("data directory " + std::to_string(directory) +
                    " (certificates or debug data) holds file offsets");
    }
  }
  for (size_t index = 0; index < section_count; ++index) {
    const size_t header = sections + index * kSectionHeaderSize;
    const uint32_t raw_size = Read32(image, header + kSizeOfRawDataOffset);
    const uint32_t raw_pointer = Read32(image, header + kPointerToRawDataOffset);
    if (raw_size != 0 && (raw_pointer < headers_before || raw_pointer > image.size() ||
                          raw_size > image.size() - raw_pointer)) {
      return Refuse("section " + std::to_string(index) + " lies outside the file's contents");
    }
  }

  // The directory table ends at its last entry that holds anything.
  size_t used_directories = directories;
  while (used_directories > 0) {
    const size_t entry = optional + kOptionalHeaderFixedSize +
                         (used_directories - 1) * kDirectoryEntrySize;
    if (Read32(image, entry) != 0 || Read32(image, entry + 4) != 0) {
      break;
    }
    --used_directories;
  }

  std::vector<uint8_t> packed(kDosHeaderSize, 0);
  packed[0] = 'M';
  packed[1] = 'Z';
  Write32(packed, kLfanewOffset, static_cast<uint32_t>(kDosHeaderSize));
  const size_t new_optional_size = kOptionalHeaderFixedSize + used_directories * kDirectoryEntrySize;
  packed.insert(packed.end(), image.begin() + static_cast<std::ptrdiff_t>(pe),
                image.begin() + static_cast<std::ptrdiff_t>(optional + new_optional_size));
  packed.insert(packed.end(), image.begin() + static_cast<std::ptrdiff_t>(sections),
                image.begin() + static_cast<std::ptrdiff_t>(sections + section_count *
                                                                           kSectionHeaderSize));
  const uint32_t headers_after = static_cast<uint32_t>(
      (packed.size() + file_alignment - 1) / file_alignment * file_alignment);
  packed.resize(headers_after, 0);

  const size_t new_file_header = kDosHeaderSize + kSignatureSize;
  const size_t new_optional = new_file_header + kFileHeaderSize;
  const size_t new_sections = new_optional + new_optional_size;
  Write16(packed, new_file_header + kSizeOfOptionalHeaderOffset,
          static_cast<uint16_t>(new_optional_size));
  Write32(packed, new_optional + kNumberOfRvaAndSizesOffset,
          static_cast<uint32_t>(used_directories));
  Write32(packed, new_optional + kSizeOfHeadersOffset, headers_after);
  Write32(packed, new_optional + kCheckSumOffset, 0);  // not checked for EFI images
  const uint32_t shift = headers_before - headers_after;
  for (size_t index = 0; index < section_count; ++index) {
    const size_t header = new_sections + index * kSectionHeaderSize;
    if (Read32(packed, header + kSizeOfRawDataOffset) != 0) {
      Write32(packed, header + kPointerToRawDataOffset,
              Read32(packed, header + kPointerToRawDataOffset) - shift);
    }
  }
  packed.insert(packed.end(), image.begin() + headers_before, image.end());
  image = std::move(packed);
  return PackResult{"", headers_before, headers_after};
}

}  // namespace zorvane::peimage
