/*
 * Parses the headers of a PE32+ image held in memory and scans the bytes behind them for addresses
 * tied to its link-time base. ReadPeHeaders goes from the DOS header through the optional header
 * and section table to the relocation blocks, and returns at the first problem with a message in
 * `error`. Reader::Has tests a range before Reader::Read touches it. FindAbsoluteAddresses uses
 * the base and sizes gathered there, so it needs headers that were read without an error.
 */
#include "Tests/Firmware/PeImage.h"

namespace zorvane::ovmf::test {
namespace {

constexpr size_t kDosNewHeaderOffset = 0x3C;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint16_t kRelocationsStripped = 0x0001;
constexpr size_t kEntryPointOffset = 16;
constexpr size_t kImageBaseOffset = 24;
constexpr size_t kSizeOfImageOffset = 56;
constexpr size_t kSizeOfHeadersOffset = 60;
constexpr size_t kSubsystemOffset = 68;
constexpr size_t kDirectoryCountOffset = 108;
constexpr size_t kDirectoriesOffset = 112;
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kBaseRelocationDirectory = 5;
constexpr size_t kRelocationBlockHeaderSize = 8;

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  // Subtracts instead of adding, so that a huge size cannot wrap round and pass: in 64 bytes,
  // offset 60 with size 4 fits and offset 61 does not.
  [[nodiscard]] bool Has(size_t offset, size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  // Assembles a little-endian value without a bounds check, so callers must ask Has first. `size`
  // may be at most 4, the width of the result.
  [[nodiscard]] uint32_t Read(size_t offset, size_t size) const {
    uint32_t value = 0;
    for (size_t index = 0; index < size; ++index) {
      value |= static_cast<uint32_t>(bytes_[offset + index]) << (8 * index);
    }
    return value;
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace

PeHeaders ReadPeHeaders(std::span<const uint8_t> image) {
  PeHeaders headers;
  const Reader reader(image);
  if (!reader.Has(0, kDosNewHeaderOffset + 4) || image[0] != 'M' || image[1] != 'Z') {
    headers.error = "no DOS header";
    return headers;
  }
  const size_t pe = reader.Read(kDosNewHeaderOffset, 4);
  // One test covers the signature and the COFF header, which keeps the fixed reads from `coff`
  // below in bounds.
  if (!reader.Has(pe, 4 + kCoffHeaderSize) || reader.Read(pe, 4) != 0x00004550) {
    headers.error = "no PE signature";
    return headers;
  }
  const size_t coff = pe + 4;
  headers.machine = static_cast<uint16_t>(reader.Read(coff, 2));
  const uint32_t sections = reader.Read(coff + 2, 2);
  const uint32_t optional_size = reader.Read(coff + 16, 2);
  headers.relocations_stripped = (reader.Read(coff + 18, 2) & kRelocationsStripped) != 0;
  const size_t optional = coff + kCoffHeaderSize;
  // The minimum of 112 bytes keeps the fixed fields read below inside the optional header.
  if (!reader.Has(optional, optional_size) || optional_size < kDirectoriesOffset) {
    headers.error = "optional header too short";
    return headers;
  }
  headers.optional_magic = static_cast<uint16_t>(reader.Read(optional, 2));
  if (headers.optional_magic != kPe32PlusMagic) {
    headers.error = "not PE32+";
    return headers;
  }
  headers.entry_point = reader.Read(optional + kEntryPointOffset, 4);
  headers.subsystem = static_cast<uint16_t>(reader.Read(optional + kSubsystemOffset, 2));
  headers.image_base = reader.Read(optional + kImageBaseOffset, 4) |
                       static_cast<uint64_t>(reader.Read(optional + kImageBaseOffset + 4, 4)) << 32;
  headers.image_size = reader.Read(optional + kSizeOfImageOffset, 4);
  headers.headers_size = reader.Read(optional + kSizeOfHeadersOffset, 4);
  const uint32_t directories = reader.Read(optional + kDirectoryCountOffset, 4);
  // An entry beyond the declared count or the header's end reads as zero. Entry 5 takes bytes 152
  // to 159, so it needs a count of at least 6 and a header of at least 160 bytes.
  auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& size) {
    const size_t offset = optional + kDirectoriesOffset + 8 * index;
    rva = size = 0;
    if (index < directories && offset + 8 <= optional + optional_size) {
      rva = reader.Read(offset, 4);
      size = reader.Read(offset + 4, 4);
    }
  };
  uint32_t import_rva = 0;
  directory(kImportDirectory, import_rva, headers.import_size);
  uint32_t relocation_rva = 0;
  directory(kBaseRelocationDirectory, relocation_rva, headers.base_relocation_size);

  // Find the relocation directory's bytes through the section table and walk its blocks.
  const size_t table = optional + optional_size;
  if (!reader.Has(table, static_cast<size_t>(sections) * kSectionHeaderSize)) {
    headers.error = "section table runs past the file";
    return headers;
  }
  for (uint32_t section = 0; section < sections && headers.base_relocation_size != 0; ++section) {
    const size_t entry = table + section * kSectionHeaderSize;
    const uint32_t virtual_address = reader.Read(entry + 12, 4);
    const uint32_t raw_size = reader.Read(entry + 16, 4);
    const uint32_t raw_offset = reader.Read(entry + 20, 4);
    // The first comparison keeps the subtraction from wrapping. For a section at 0x5000 with raw
    // size 0x200, an RVA of 0x5010 lies 0x10 bytes into its raw data.
    if (relocation_rva < virtual_address || relocation_rva - virtual_address >= raw_size) {
      continue;
    }
    size_t offset = raw_offset + (relocation_rva - virtual_address);
    const size_t end = offset + headers.base_relocation_size;
    if (!reader.Has(offset, headers.base_relocation_size)) {
      headers.error = "relocation directory runs past the file";
      return headers;
    }
    while (offset + kRelocationBlockHeaderSize <= end) {
      const uint32_t block_size = reader.Read(offset + 4, 4);
      // A block's size counts its own 8-byte header. Zero would stall the walk for ever, and a
      // size past `end` would leave the directory.
      if (block_size < kRelocationBlockHeaderSize || block_size > end - offset) {
        headers.error = "malformed relocation block";
        return headers;
      }
      ++headers.base_relocation_blocks;
      offset += block_size;
    }
  }
  return headers;
}

std::vector<size_t> FindAbsoluteAddresses(std::span<const uint8_t> image,
                                          const PeHeaders& headers) {
  std::vector<size_t> found;
  const Reader reader(image);
  // Steps by single bytes, as an address in the image need not be aligned.
  for (size_t offset = headers.headers_size; reader.Has(offset, 8); ++offset) {
    const uint64_t value =
        reader.Read(offset, 4) | static_cast<uint64_t>(reader.Read(offset + 4, 4)) << 32;
    // The range is half-open: base 0x10000 with size 0x3000 matches 0x10000 to 0x12FFF.
    if (value >= headers.image_base && value - headers.image_base < headers.image_size) {
      found.push_back(offset);
    }
  }
  return found;
}

}  // namespace zorvane::ovmf::test
