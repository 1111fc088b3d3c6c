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
constexpr size_t kDirectorySizeOffset = 4;  // behind the directory's VirtualAddress
constexpr size_t kMaximumDirectories = 16;
// The directories whose contents hold file offsets, which the packing would invalidate.
constexpr size_t kCertificateDirectory = 4;
constexpr size_t kDebugDirectory = 6;
constexpr size_t kSectionAlignmentOffset = 32;  // in the optional header
constexpr size_t kSizeOfImageOffset = 56;       // in the optional header
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kVirtualSizeOffset = 8;          // in a section header
constexpr size_t kVirtualAddressOffset = 12;      // in a section header
constexpr size_t kSizeOfRawDataOffset = 16;       // in a section header
constexpr size_t kPointerToRawDataOffset = 20;    // in a section header
constexpr size_t kCharacteristicsOffset = 36;     // in a section header
constexpr uint32_t kSectionContainsCode = 0x00000020;
constexpr uint32_t kSectionExecutable = 0x20000000;
constexpr uint32_t kSectionWritable = 0x80000000;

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

// Where the linker put the headers, read from the image once they are shown to lie inside it.
struct PeLayout {
  size_t pe = 0;  // the "PE\0\0" signature, e_lfanew
  size_t optional = 0;
  size_t optional_size = 0;
  size_t directories = 0;  // NumberOfRvaAndSizes
  size_t sections = 0;     // the section table, behind the optional header
  size_t section_count = 0;
  uint32_t file_alignment = 0;
  uint32_t headers_size = 0;  // SizeOfHeaders: where the section contents start
};

[[nodiscard]] size_t OptionalHeaderSize(size_t directories) {
  return kOptionalHeaderFixedSize + directories * kDirectoryEntrySize;
}

[[nodiscard]] size_t SectionTableEnd(const PeLayout& layout) {
  return layout.sections + layout.section_count * kSectionHeaderSize;
}

[[nodiscard]] size_t DirectoryEntry(const PeLayout& layout, size_t directory) {
  return layout.optional + kOptionalHeaderFixedSize + directory * kDirectoryEntrySize;
}

// The DOS header, the signature, the PE32+ optional header with its directories and the section
// table, each inside the file. Returns why not, or nothing.
[[nodiscard]] std::string ReadHeaderLayout(const std::vector<uint8_t>& image, PeLayout& layout) {
  if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') {
    return "no DOS header (\"MZ\") at offset 0";
  }
  layout.pe = Read32(image, kLfanewOffset);
  if (layout.pe < kDosHeaderSize || layout.pe > image.size() - kSignatureSize - kFileHeaderSize ||
      std::memcmp(&image[layout.pe], "PE\0\0", kSignatureSize) != 0) {
    return "e_lfanew (offset 0x3C) does not point at a PE signature";
  }
  const size_t file_header = layout.pe + kSignatureSize;
  layout.optional = file_header + kFileHeaderSize;
  layout.optional_size = Read16(image, file_header + kSizeOfOptionalHeaderOffset);
  layout.section_count = Read16(image, file_header + kNumberOfSectionsOffset);
  if (layout.optional_size < kOptionalHeaderFixedSize ||
      layout.optional_size > image.size() - layout.optional ||
      Read16(image, layout.optional) != kPe32PlusMagic) {
    return "the optional header is not a PE32+ one";
  }
  layout.directories = Read32(image, layout.optional + kNumberOfRvaAndSizesOffset);
  if (layout.directories > kMaximumDirectories ||
      layout.optional_size != OptionalHeaderSize(layout.directories)) {
    return "NumberOfRvaAndSizes does not match SizeOfOptionalHeader";
  }
  layout.sections = layout.optional + layout.optional_size;
  if (layout.section_count * kSectionHeaderSize > image.size() - layout.sections) {
    return "the section table runs past the end of the file";
  }
  return "";
}

// What moving the section contents would break: headers that do not end where the alignment
// says, directories that hold file offsets, or section data outside the file.
[[nodiscard]] std::string CheckContentsMovable(const std::vector<uint8_t>& image,
                                               PeLayout& layout) {
  layout.file_alignment = Read32(image, layout.optional + kFileAlignmentOffset);
  layout.headers_size = Read32(image, layout.optional + kSizeOfHeadersOffset);
  const uint32_t alignment = layout.file_alignment;
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 ||
      layout.headers_size % alignment != 0 || layout.headers_size > image.size() ||
      layout.headers_size < SectionTableEnd(layout)) {
    return "SizeOfHeaders or FileAlignment is malformed";
  }
  for (const size_t directory : {kCertificateDirectory, kDebugDirectory}) {
    if (directory < layout.directories &&
        Read32(image, DirectoryEntry(layout, directory) + kDirectorySizeOffset) != 0) {
      return "data directory " + std::to_string(directory) +
             " (certificates or debug data) holds file offsets";
    }
  }
  for (size_t index = 0; index < layout.section_count; ++index) {
    const size_t header = layout.sections + index * kSectionHeaderSize;
    const uint32_t raw_size = Read32(image, header + kSizeOfRawDataOffset);
    const uint32_t raw_pointer = Read32(image, header + kPointerToRawDataOffset);
    if (raw_size != 0 && (raw_pointer < layout.headers_size || raw_pointer > image.size() ||
                          raw_size > image.size() - raw_pointer)) {
      return "section " + std::to_string(index) + " lies outside the file's contents";
    }
  }
  return "";
}

// The directory table ends at its last entry that holds anything.
[[nodiscard]] size_t UsedDirectories(const std::vector<uint8_t>& image, const PeLayout& layout) {
  size_t used = layout.directories;
  while (used > 0) {
    const size_t entry = DirectoryEntry(layout, used - 1);
    if (Read32(image, entry) != 0 || Read32(image, entry + kDirectorySizeOffset) != 0) {
      break;
    }
    --used;
  }
  return used;
}

[[nodiscard]] size_t SectionHeader(size_t sections, size_t index) {
  return sections + index * kSectionHeaderSize;
}

// The linker keeps the writable globals in a last section of their own that has no bytes in the
// file, only memory. That section's header costs 40 bytes of file, and a section's memory past
// its file bytes (SizeOfRawData) up to VirtualSize reads as zeros once loaded (PE format,
// section table), so the section before it can simply be extended over it: the globals keep
// their addresses and are still zero at entry. The merged section is readable, writable and
// executable. That gives up no protection a loader would apply here: with section alignment
// below the 4 KiB page the loader cannot give the sections pages of their own, and UEFI
// firmware protects an image's pages only when its sections are page-aligned. To keep the two
// sections apart, leave this fold out of PackPeImage.
//
// Folds only a last section without file bytes and without code, lying right behind the memory
// of the one before (its VirtualSize rounded up to SectionAlignment) and with none of that
// one's file bytes in its memory. Any other such tail is a layout this was not made for and is
// refused; a last section with file bytes or code is left as it is.
[[nodiscard]] std::string CheckTailFoldable(const std::vector<uint8_t>& image,
                                            const PeLayout& layout, bool& fold) {
  fold = false;
  if (layout.section_count < 2) {
    return "";
  }
  const size_t last = SectionHeader(layout.sections, layout.section_count - 1);
  const size_t before = SectionHeader(layout.sections, layout.section_count - 2);
  const uint32_t flags = Read32(image, last + kCharacteristicsOffset);
  if (Read32(image, last + kSizeOfRawDataOffset) != 0 ||
      (flags & (kSectionContainsCode | kSectionExecutable)) != 0) {
    return "";
  }
  const uint32_t alignment = Read32(image, layout.optional + kSectionAlignmentOffset);
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    return "SectionAlignment is malformed";
  }
  const uint64_t before_start = Read32(image, before + kVirtualAddressOffset);
  const uint64_t before_end = before_start + Read32(image, before + kVirtualSizeOffset);
  const uint64_t file_end = before_start + Read32(image, before + kSizeOfRawDataOffset);
  const uint64_t tail_start = Read32(image, last + kVirtualAddressOffset);
  const std::string sections = "section " + std::to_string(layout.section_count - 1) +
                               " (memory only) and section " +
                               std::to_string(layout.section_count - 2);
  if (tail_start != (before_end + alignment - 1) / alignment * alignment) {
    return sections + ": the memory-only section does not start where the other's memory ends";
  }
  if (file_end > tail_start) {
    return sections + ": the other's file bytes run into the memory-only section";
  }
  if (tail_start + Read32(image, last + kVirtualSizeOffset) >
      Read32(image, layout.optional + kSizeOfImageOffset)) {
    return sections + ": the memory-only section ends past SizeOfImage";
  }
  fold = true;
  return "";
}

// The section before the tail covers the tail's memory too, with both sections' flags.
void FoldTail(std::vector<uint8_t>& packed, size_t sections, const std::vector<uint8_t>& image,
              const PeLayout& layout) {
  const size_t tail = SectionHeader(layout.sections, layout.section_count - 1);
  const size_t merged = SectionHeader(sections, layout.section_count - 2);
  const uint32_t tail_end =
      Read32(image, tail + kVirtualAddressOffset) + Read32(image, tail + kVirtualSizeOffset);
  Write32(packed, merged + kVirtualSizeOffset,
          tail_end - Read32(packed, merged + kVirtualAddressOffset));
  Write32(packed, merged + kCharacteristicsOffset,
          Read32(packed, merged + kCharacteristicsOffset) |
              Read32(image, tail + kCharacteristicsOffset));
}

// A bare DOS header, then the signature, file header, shortened optional header and the first
// `section_count` headers of the section table copied from the image, padded to the file
// alignment.
[[nodiscard]] std::vector<uint8_t> CopyHeadersPacked(const std::vector<uint8_t>& image,
                                                     const PeLayout& layout,
                                                     size_t optional_size, size_t section_count) {
  std::vector<uint8_t> packed(kDosHeaderSize, 0);
  packed[0] = 'M';
  packed[1] = 'Z';
  Write32(packed, kLfanewOffset, static_cast<uint32_t>(kDosHeaderSize));
  packed.insert(packed.end(), image.begin() + static_cast<std::ptrdiff_t>(layout.pe),
                image.begin() + static_cast<std::ptrdiff_t>(layout.optional + optional_size));
  const size_t table_end = SectionHeader(layout.sections, section_count);
  packed.insert(packed.end(), image.begin() + static_cast<std::ptrdiff_t>(layout.sections),
                image.begin() + static_cast<std::ptrdiff_t>(table_end));
  const uint32_t alignment = layout.file_alignment;
  packed.resize((packed.size() + alignment - 1) / alignment * alignment, 0);
  return packed;
}

// The copied headers describe the packed file: the optional header's size and directory count,
// SizeOfHeaders, and the file offset of each of the `section_count` sections, moved down by what
// the headers lost.
void DescribePackedHeaders(std::vector<uint8_t>& packed, const PeLayout& layout,
                           size_t used_directories, size_t section_count) {
  const size_t optional_size = OptionalHeaderSize(used_directories);
  const size_t file_header = kDosHeaderSize + kSignatureSize;
  const size_t optional = file_header + kFileHeaderSize;
  const size_t sections = optional + optional_size;
  const uint32_t headers_size = static_cast<uint32_t>(packed.size());
  Write16(packed, file_header + kNumberOfSectionsOffset, static_cast<uint16_t>(section_count));
  Write16(packed, file_header + kSizeOfOptionalHeaderOffset, static_cast<uint16_t>(optional_size));
  Write32(packed, optional + kNumberOfRvaAndSizesOffset, static_cast<uint32_t>(used_directories));
  Write32(packed, optional + kSizeOfHeadersOffset, headers_size);
  Write32(packed, optional + kCheckSumOffset, 0);  // not checked for EFI images
  const uint32_t shift = layout.headers_size - headers_size;
  for (size_t index = 0; index < section_count; ++index) {
    const size_t header = SectionHeader(sections, index);
    if (Read32(packed, header + kSizeOfRawDataOffset) != 0) {
      Write32(packed, header + kPointerToRawDataOffset,
              Read32(packed, header + kPointerToRawDataOffset) - shift);
    }
  }
}

}  // namespace

PackResult PackPeImage(std::vector<uint8_t>& image) {
  PeLayout layout;
  if (std::string problem = ReadHeaderLayout(image, layout); !problem.empty()) {
    return Refuse(std::move(problem));
  }
  if (std::string problem = CheckContentsMovable(image, layout); !problem.empty()) {
    return Refuse(std::move(problem));
  }
  bool fold = false;
  if (std::string problem = CheckTailFoldable(image, layout, fold); !problem.empty()) {
    return Refuse(std::move(problem));
  }
  const size_t used_directories = UsedDirectories(image, layout);
  const size_t optional_size = OptionalHeaderSize(used_directories);
  const size_t section_count = layout.section_count - (fold ? 1 : 0);
  std::vector<uint8_t> packed = CopyHeadersPacked(image, layout, optional_size, section_count);
  DescribePackedHeaders(packed, layout, used_directories, section_count);
  if (fold) {
    FoldTail(packed, kDosHeaderSize + kSignatureSize + kFileHeaderSize + optional_size, image,
             layout);
  }
  const uint32_t headers_after = static_cast<uint32_t>(packed.size());
  packed.insert(packed.end(), image.begin() + layout.headers_size, image.end());
  image = std::move(packed);
  return PackResult{"", layout.headers_size, headers_after};
}

}  // namespace zorvane::peimage
