// Reading a flash image into the tree of FirmwareImage.h. Every read goes through the bounded
// helpers of ByteSpan.h; every length is checked against the bytes that hold it before use.
#include <algorithm>
#include <cstring>

#include "Simulator/Hii/GuidText.h"
#include "Tools/FirmwareVolume/Checksums.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"
#include "Tools/FirmwareVolume/LzmaSection.h"

namespace zorvane::firmware {

namespace {

using sim::GuidText;

// A volume header that does not hold up: its signature, lengths, checksum or block map.
class VolumeHeaderError : public FirmwareFormatError {
 public:
  using FirmwareFormatError::FirmwareFormatError;
};

// The scan in ReadFirmwareImage peeks at the signature here before it pays for a full header
// check.
constexpr uint64_t kSignatureOffset = offsetof(FirmwareVolumeHeader, Signature);

// True for an empty range, so a volume without free space counts as erased.
[[nodiscard]] bool AllBytesAre(ByteView bytes, uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t byte) { return byte == value; });
}

// UCS-2 text up to its NUL (or the end of the bytes), as valid UTF-8 that is safe to print:
// control characters become '?', and surrogate units (which UCS-2 does not have) U+FFFD.
[[nodiscard]] std::string Ucs2Text(ByteView bytes) {
  constexpr unsigned kReplacement = 0xFFFD;
  std::string text;
  // Stepping by whole units leaves out an odd last byte instead of reading past the end.
  for (size_t index = 0; index + 1 < bytes.size(); index += 2) {
    unsigned unit = bytes[index] | (bytes[index + 1] << 8);
    if (unit == 0) {
      break;
    }
    // Replacement happens before the encoding below, so the substitutes pass through the same
    // branches: '?' becomes one byte, U+FFFD three.
    if (unit < 0x20 || unit == 0x7F) {
      unit = '?';
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = kReplacement;
    }
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else if (unit < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 gives 0xC3 0xA9.
      text += static_cast<char>(0xC0 | (unit >> 6));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      // Three bytes carry 4, 6 and 6 bits: U+FFFD gives 0xEF 0xBF 0xBD. A UCS-2 unit has 16 bits,
      // so no longer form is needed.
      text += static_cast<char>(0xE0 | (unit >> 12));
      text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return text;
}

// Files whose data is a list of sections (every standard type but RAW and the pad file).
[[nodiscard]] bool HoldsSections(uint8_t type) {
  // Types outside this range, OEM ones included, keep an empty section list; their data is still
  // covered by the data checksum test in ReadFile.
  return type >= static_cast<uint8_t>(FileType::Freeform) &&
         type <= static_cast<uint8_t>(FileType::MmCoreStandalone);
}

// The header of the volume at `offset`, in the `available` bytes there: its signature, its
// length inside them, a header length that holds the block map, and its checksum.
[[nodiscard]] FirmwareVolumeHeader ReadVolumeHeader(ByteView buffer, uint64_t offset,
                                                    uint64_t available, const std::string& where) {
  // `offset` is compared with the buffer's size before the subtraction, which would otherwise wrap
  // and let a bad range through to `subspan`.
  if (available < sizeof(FirmwareVolumeHeader) || offset > buffer.size() ||
      available > buffer.size() - offset) {
    throw VolumeHeaderError(where + ": " + Hex(available) + " bytes cannot hold a volume header");
  }
  const ByteView room = buffer.subspan(offset, available);
  const auto header = LoadAt<FirmwareVolumeHeader>(room, 0, where + ": volume header");
  if (header.Signature != kVolumeSignature) {
    throw VolumeHeaderError(where + ": no volume signature \"_FVH\" at offset " +
                            Hex(offset + kSignatureOffset));
  }
  // Both bounds matter to later code: the upper one lets ReadVolume cut the volume out of the
  // buffer, and together they put the whole header inside `room` for the checksum.
  if (header.FvLength > available || header.FvLength < header.HeaderLength) {
    throw VolumeHeaderError(where + ": volume length " + Hex(header.FvLength) +
                            (header.FvLength > available
                                 ? " runs past the " + Hex(available) + " bytes that hold it"
                                 : " is shorter than its header"));
  }
  // The smallest block map is one run of blocks and the {0, 0} end: 56 + 2 * 8 = 72 bytes.
  constexpr uint64_t kSmallestHeader =
      sizeof(FirmwareVolumeHeader) + 2 * sizeof(FirmwareVolumeBlockMapEntry);
  // An odd length is refused because the checksum adds up 16-bit words.
  if (header.HeaderLength < kSmallestHeader || header.HeaderLength % 2 != 0) {
    throw VolumeHeaderError(where + ": header length " + Hex(header.HeaderLength) +
                            " cannot hold a header and its block map");
  }
  // The stored checksum is among the words summed and is chosen so that the total wraps to 0; a
  // nonzero sum means some header word is different from when it was computed.
  const uint16_t sum = Sum16(room.first(header.HeaderLength));
  if (sum != 0) {
    throw VolumeHeaderError(where + ": the header checksum does not add up (its words sum to " +
                            Hex(sum) + ", not 0)");
  }
  return header;
}

// The block map ends with {0, 0} inside the header, and its blocks cover the volume exactly.
void CheckBlockMap(ByteView bytes, const FirmwareVolumeHeader& header, const std::string& where) {
  uint64_t mapped = 0;
  // A 72-byte header has room for entries at 56 and 64. If the one at 64 is not {0, 0}, the next
  // would end at 80, past the header, and the map is refused.
  for (uint64_t entry_offset = sizeof(FirmwareVolumeHeader);;
       entry_offset += sizeof(FirmwareVolumeBlockMapEntry)) {
    if (entry_offset + sizeof(FirmwareVolumeBlockMapEntry) > header.HeaderLength) {
      throw VolumeHeaderError(where + ": the block map has no {0, 0} end inside the " +
                              Hex(header.HeaderLength) + "-byte header");
    }
    const auto entry = LoadAt<FirmwareVolumeBlockMapEntry>(bytes, entry_offset, where);  // inside
    // Both fields must be zero to end the map; an entry with just one zero field adds nothing and
    // the walk goes on.
    if (entry.NumBlocks == 0 && entry.Length == 0) {
      break;
    }
    // Widened before multiplying, since the product of two 32-bit values may not fit in 32 bits.
    // An entry of 16 blocks of 0x1000 bytes covers 0x10000.
    mapped += uint64_t{entry.NumBlocks} * entry.Length;
  }
  if (mapped != header.FvLength) {
    throw VolumeHeaderError(where + ": the block map covers " + Hex(mapped) +
                            " bytes, the volume length is " + Hex(header.FvLength));
  }
}

// Where the volume's files start: behind the header, or behind the extended header when there is
// one (whose volume name is kept).
[[nodiscard]] uint64_t ReadExtendedHeader(ByteView bytes, const FirmwareVolumeHeader& header,
                                          FirmwareVolume& volume) {
  // Offset 0 means that the volume has no extended header, and `fv_name` stays empty.
  if (header.ExtHeaderOffset == 0) {
    return header.HeaderLength;
  }
  const std::string& where = volume.where;
  // The fixed part must fit before it is loaded; testing the offset first keeps the subtraction
  // from wrapping.
  if (header.ExtHeaderOffset > volume.length ||
      volume.length - header.ExtHeaderOffset < sizeof(FirmwareVolumeExtHeader)) {
    throw VolumeHeaderError(where + ": the extended header offset " +
                            Hex(header.ExtHeaderOffset) + " is past the volume's end");
  }
  const auto ext =
      LoadAt<FirmwareVolumeExtHeader>(bytes, header.ExtHeaderOffset, where + ": extended header");
  // The extended header may not overlap the main one, and its own size must cover at least the
  // fixed part. Whatever lies between the fixed part and that size is stepped over unread.
  if (header.ExtHeaderOffset < header.HeaderLength || ext.ExtHeaderSize < sizeof ext ||
      ext.ExtHeaderSize > volume.length - header.ExtHeaderOffset) {
    throw VolumeHeaderError(where + ": the extended header at " + Hex(header.ExtHeaderOffset) +
                            " (" + Hex(ext.ExtHeaderSize) +
                            " bytes) does not fit between the header and the volume end");
  }
  volume.fv_name = ext.FvName;
  // The result need not be aligned: an extended header at 0x60 of 0x14 bytes ends at 0x74, and
  // ReadFiles rounds that up to 0x78.
  return header.ExtHeaderOffset + ext.ExtHeaderSize;
}

// The file's header size and size (the large header's in an FFS3 volume), which must cover the
// header and end inside the volume.
void ReadFileSize(ByteView volume_bytes, const FfsFileHeader& header, bool ffs3,
                  const std::string& where, FirmwareFile& file) {
  const uint64_t offset = file.offset;
  // With the large-file attribute the size comes from the longer header's ExtendedSize and the
  // 24-bit field is not looked at. The header size changes with it, which moves the start of the
  // data.
  if ((header.Attributes & kFileAttributeLargeFile) != 0) {
    if (!ffs3) {
      throw FirmwareFormatError(where +
                                ": a large file (attribute 0x01) in a volume that is "
                                "not FFS3");
    }
    file.header_size = sizeof(FfsFileHeader2);
    file.size =
        LoadAt<FfsFileHeader2>(volume_bytes, offset, where + ": large file header").ExtendedSize;
  } else {
    file.header_size = sizeof(FfsFileHeader);
    file.size = Size24(header.Size);
  }
  // The lower bound makes ReadFiles move forward with each file and lets ReadFile split header
  // from data; the upper one keeps the file inside the volume. `offset` cannot exceed the view's
  // size, because the caller has already loaded a header there.
  if (file.size < file.header_size || file.size > volume_bytes.size() - offset) {
    throw FirmwareFormatError(where + ": size " + Hex(file.size) +
                              (file.size < file.header_size
                                   ? " is smaller than its header"
                                   : " runs past the end of the volume (" +
                                         Hex(volume_bytes.size() - offset) + " bytes left)"));
  }
}

void CheckHeaderChecksum(ByteView header_bytes, const FfsFileHeader& header,
                         const std::string& where) {
  // `header_bytes` has the length ReadFileSize chose, so a large file's longer header is passed
  // whole.
  const uint8_t header_checksum = FileHeaderChecksum(header_bytes);
  if (header_checksum != header.HeaderChecksum) {
    throw FirmwareFormatError(where + ": the header checksum is " + Hex(header.HeaderChecksum) +
                              ", the header's bytes need " + Hex(header_checksum));
  }
}

// The data adds up with the file's checksum when the file asks for it; otherwise the checksum
// holds the fixed value.
void CheckDataChecksum(ByteView data, const FfsFileHeader& header, const std::string& where) {
  if ((header.Attributes & kFileAttributeChecksum) != 0) {
    // The sum is cut to 8 bits before the comparison: data bytes that sum to 0x34 need the
    // checksum 0xCC, as 0x34 + 0xCC = 0x100.
    if (static_cast<uint8_t>(Sum8(data) + header.FileChecksum) != 0) {
      throw FirmwareFormatError(where +
                                ": the data checksum does not add up (the data's bytes "
                                "and the checksum sum to " +
                                Hex(static_cast<uint8_t>(Sum8(data) + header.FileChecksum)) +
                                ", not 0)");
    }
  } else if (header.FileChecksum != kFixedFileChecksum) {
    throw FirmwareFormatError(where + ": the data checksum is " + Hex(header.FileChecksum) +
                              ", a file without the checksum attribute holds 0xAA");
  }
}

// The first name a user-interface section gives, the name tools show for the file.
[[nodiscard]] std::string FirstUiName(const std::vector<FirmwareSection>& sections) {
  // Looks at the file's direct sections alone, so a name inside a GUID-defined section is not
  // found and the file's `ui_name` stays empty.
  for (const FirmwareSection& section : sections) {
    if (section.type == static_cast<uint8_t>(SectionType::UserInterface) &&
        !section.text.empty()) {
      return section.text;
    }
  }
  return "";
}

// The section header at `offset` (the extended one when the small size says so), whose size
// must cover it and end by `end`.
[[nodiscard]] FirmwareSection ReadSectionHeader(ByteView buffer, uint64_t offset, uint64_t end,
                                                const std::string& at) {
  // The caller passes an `offset` below `end`, so the difference cannot wrap.
  if (end - offset < sizeof(CommonSectionHeader)) {
    throw FirmwareFormatError(at + ": " + Hex(end - offset) +
                              " bytes left, too few for a section header");
  }
  const auto header = LoadAt<CommonSectionHeader>(buffer, offset, at);
  FirmwareSection section;
  section.type = header.Type;
  section.offset = offset;
  section.size = Size24(header.Size);
  section.header_size = sizeof(CommonSectionHeader);
  // The largest 24-bit value is a marker and not a size: the real size is in the 32-bit field that
  // follows, and the content starts behind that field.
  if (section.size == kMaximumSmallSize) {
    section.size = LoadAt<CommonSectionHeader2>(buffer, offset, at).ExtendedSize;
    section.header_size = sizeof(CommonSectionHeader2);
  }
  // A size of at least the header keeps ReadSections moving forward and `content_size` in
  // ReadSectionContent from wrapping.
  if (section.size < section.header_size || section.size > end - offset) {
    throw FirmwareFormatError(
        at + ": size " + Hex(section.size) +
        (section.size < section.header_size
             ? " is smaller than its header"
             : " runs past the end of what holds it (" + Hex(end - offset) + " bytes left)"));
  }
  return section;
}

// Walks one image by recursion: ReadVolume calls ReadFiles, then ReadFile, ReadSections and
// ReadSectionContent, which may lead back to ReadVolume for a nested volume. The volume numbering
// and the count of decoded bytes run through the whole walk, so all volumes of an image must go
// through the same Reader.
class Reader {
 public:
  explicit Reader(const FirmwareReadLimits& limits) : limits_(limits) {}

  // `available` is how many bytes from `offset` may belong to the volume, and `depth` is 0 for one
  // directly in the flash. A header that does not hold up throws VolumeHeaderError, which the
  // flash scan can skip; malformed files and sections throw the base error, which it lets through.
  FirmwareVolume ReadVolume(ByteView buffer, uint64_t offset, uint64_t available,
                            const std::string& buffer_name, unsigned depth);
  // The file at `offset` of `buffer`, inside a volume that ends at `end`.
  FirmwareFile ReadFile(ByteView buffer, uint64_t offset, uint64_t end, bool erase_polarity,
                        bool ffs3, const std::string& volume_label, const std::string& buffer_name,
                        unsigned depth);

 private:
  // `file_label` ("file {GUID} of FV2") and `buffer_name` ("the flash image") name the nested
  // volumes in messages.
  std::vector<FirmwareSection> ReadSections(ByteView buffer, uint64_t start, uint64_t end,
                                            const std::string& file_label,
                                            const std::string& buffer_name, unsigned depth);
  // What the section's type says its content is: nested sections, a volume or a name.
  void ReadSectionContent(ByteView buffer, FirmwareSection& section, const std::string& at,
                          const std::string& file_label, const std::string& buffer_name,
                          unsigned depth);
  void ReadGuidDefined(ByteView buffer, FirmwareSection& section, const std::string& at,
                       const std::string& file_label, const std::string& buffer_name,
                       unsigned depth);
  void ReadFiles(ByteView buffer, uint64_t files_start, FirmwareVolume& volume,
                 const std::string& buffer_name, unsigned depth);

  // Kept by reference, so the limits must outlive the Reader.
  const FirmwareReadLimits& limits_;
  // Bytes decoded so far in all LZMA sections; it only grows, and ReadGuidDefined takes the
  // remaining budget from it.
  uint64_t decoded_total_ = 0;
  // The number the next volume with a sound header will get.
  unsigned next_index_ = 0;
};

FirmwareVolume Reader::ReadVolume(ByteView buffer, uint64_t offset, uint64_t available,
                                  const std::string& buffer_name, unsigned depth) {
  FirmwareVolume volume;
  volume.index = next_index_;  // taken once the header proves to be one
  volume.offset = offset;
  volume.where =
      "FV" + std::to_string(volume.index) + " (at " + Hex(offset) + " of " + buffer_name + ")";
  if (depth > limits_.max_depth) {
    throw VolumeHeaderError(volume.where + ": volumes nest deeper than " +
                            std::to_string(limits_.max_depth) + " levels");
  }
  const FirmwareVolumeHeader header = ReadVolumeHeader(buffer, offset, available, volume.where);
  // The header checks work with offsets from the volume's start, so they get this cut. ReadFiles
  // gets the whole buffer, because the offsets stored in files and sections count from there.
  const ByteView bytes = buffer.subspan(offset, header.FvLength);
  CheckBlockMap(bytes, header, volume.where);
  volume.length = header.FvLength;
  volume.file_system = header.FileSystemGuid;
  volume.attributes = header.Attributes;
  volume.header_length = header.HeaderLength;
  const uint64_t files_start = ReadExtendedHeader(bytes, header, volume);
  // Counted after the header checks, so a false signature uses up no number, and before the files
  // are read, so nested volumes get the numbers after this one: an outer FV0 holding one volume
  // makes that FV1, and the next top-level volume FV2.
  ++next_index_;
  volume.ffs3 = GuidsEqual(header.FileSystemGuid, kFileSystem3Guid);
  volume.ffs = volume.ffs3 || GuidsEqual(header.FileSystemGuid, kFileSystem2Guid);
  // A volume with another file system stays in the tree with its header fields, without files and
  // with a free size of 0.
  if (volume.ffs) {
    ReadFiles(buffer, files_start, volume, buffer_name, depth);
  }
  return volume;
}

void Reader::ReadFiles(ByteView buffer, uint64_t files_start, FirmwareVolume& volume,
                       const std::string& buffer_name, unsigned depth) {
  const uint8_t erased = volume.ErasedByte();
  const ByteView volume_bytes = buffer.subspan(volume.offset, volume.length);
  const std::string label = "FV" + std::to_string(volume.index);
  // File alignment counts from the volume's start and not from the buffer's, which matters for a
  // nested volume that does not itself begin on an 8-byte boundary.
  uint64_t offset = AlignUp(files_start, kFileAlignment);
  // A tail too short for a file header ends the list and counts as free space.
  while (offset + sizeof(FfsFileHeader) <= volume.length) {
    const ByteView header = volume_bytes.subspan(offset, sizeof(FfsFileHeader));
    // A header made up of erase values was never written, so the free space starts here.
    if (AllBytesAre(header, erased)) {
      break;
    }
    const uint8_t stored_state = header[offsetof(FfsFileHeader, State)];
    // With erase polarity 1 the state bits are stored inverted: 0xF8 stands for 0x07. After this
    // step a set bit means the same for both polarities.
    const uint8_t state =
        volume.ErasePolarity() ? static_cast<uint8_t>(~stored_state) : stored_state;
    // A header never completed (cut off while being written) gives no size to trust: what
    // follows is not free space, and nothing is written there.
    if ((state & kFileStateHeaderValid) == 0 || (state & kFileStateHeaderInvalid) != 0) {
      break;
    }
    volume.files.push_back(ReadFile(buffer, volume.offset + offset, volume.offset + volume.length,
                                    volume.ErasePolarity(), volume.ffs3, label, buffer_name,
                                    depth));
    // A file at 0x48 of 0x61 bytes ends at 0xA9, so the next header is looked for at 0xB0.
    offset = AlignUp(offset + volume.files.back().size, kFileAlignment);
  }
  // Rounding up can pass the end when the volume's length is not a multiple of 8: a file ending at
  // 0x101 of 0x103 bytes gives 0x108. Without the cap the free size would wrap to a huge number.
  volume.free_offset = std::min<uint64_t>(offset, volume.length);
  volume.free_size = volume.length - volume.free_offset;
  // When the loop stopped at an unfinished header, that header lies inside this range and is not
  // all erased, so the flag turns false and tells that the range is not blank.
  volume.free_space_erased = AllBytesAre(volume_bytes.subspan(volume.free_offset), erased);
}

FirmwareFile Reader::ReadFile(ByteView buffer, uint64_t offset, uint64_t end, bool erase_polarity,
                              bool ffs3, const std::string& volume_label,
                              const std::string& buffer_name, unsigned depth) {
  // Cut at the volume's end but not at its start, so `offset` still counts from the buffer while
  // the size check stops at the volume's end.
  const ByteView volume_bytes = buffer.first(end);
  const auto header =
      LoadAt<FfsFileHeader>(volume_bytes, offset, "file at " + Hex(offset) + " of " + volume_label);
  FirmwareFile file;
  file.name = header.Name;
  file.type = header.Type;
  file.attributes = header.Attributes;
  file.state = header.State;
  file.offset = offset;
  const std::string where =
      "file " + GuidText(header.Name) + " at " + Hex(offset) + " of " + volume_label;
  ReadFileSize(volume_bytes, header, ffs3, where, file);
  const ByteView bytes = volume_bytes.subspan(offset, file.size);
  // Done before the deleted test, because ReadFiles steps over a deleted file by its size too and
  // that size has to be sound.
  CheckHeaderChecksum(bytes.first(file.header_size), header, where);
  const uint8_t state = erase_polarity ? static_cast<uint8_t>(~header.State) : header.State;
  file.deleted = (state & kFileStateDeleted) != 0;
  // The returned node has its header fields and size but no sections. The data checksum is not
  // tested, since data without the valid bit may never have been written in full.
  if (file.deleted || (state & kFileStateDataValid) == 0) {
    return file;  // its data is not part of the volume's content
  }
  CheckDataChecksum(bytes.subspan(file.header_size), header, where);
  if (HoldsSections(header.Type)) {
    file.sections = ReadSections(buffer, offset + file.header_size, offset + file.size,
                                 "file " + GuidText(header.Name) + " of " + volume_label,
                                 buffer_name, depth);
    file.ui_name = FirstUiName(file.sections);
  }
  return file;
}

std::vector<FirmwareSection> Reader::ReadSections(ByteView buffer, uint64_t start, uint64_t end,
                                                  const std::string& file_label,
                                                  const std::string& buffer_name, unsigned depth) {
  std::vector<FirmwareSection> sections;
  uint64_t offset = start;
  while (true) {
    // Alignment counts from the start of the list and not of the buffer. With a start of 0x1E, a
    // 5-byte section ends at 0x23 and the next begins at 0x26; rounding the buffer offset would
    // give 0x24.
    offset = start + AlignUp(offset - start, kSectionAlignment);
    // An empty range gives an empty list, and padding behind the last section ends the walk
    // without an error.
    if (offset >= end) {
      break;
    }
    const std::string at =
        "section at " + Hex(offset) + " of " + buffer_name + " (" + file_label + ")";
    FirmwareSection section = ReadSectionHeader(buffer, offset, end, at);
    ReadSectionContent(buffer, section, at, file_label, buffer_name, depth);
    // The size is taken before the section is moved into the list.
    offset += section.size;
    sections.push_back(std::move(section));
  }
  return sections;
}

void Reader::ReadSectionContent(ByteView buffer, FirmwareSection& section, const std::string& at,
                                const std::string& file_label, const std::string& buffer_name,
                                unsigned depth) {
  const uint64_t content = section.offset + section.header_size;
  const uint64_t content_size = section.size - section.header_size;
  switch (static_cast<SectionType>(section.type)) {
    case SectionType::GuidDefined:
      ReadGuidDefined(buffer, section, at, file_label, buffer_name, depth);
      break;
    case SectionType::FirmwareVolumeImage:
      try {
        section.volumes.push_back(
            ReadVolume(buffer, content, content_size, buffer_name, depth + 1));
      } catch (const VolumeHeaderError& error) {
        // Changing the type is needed: as a VolumeHeaderError it would reach the catch in
        // ReadFirmwareImage, which would then drop the sound outer volume as a false signature.
        throw FirmwareFormatError(error.what());  // here the section says it is a volume
      }
      break;
    case SectionType::UserInterface:
      section.text = Ucs2Text(buffer.subspan(content, content_size));
      break;
    case SectionType::Version:
      // Content too short for the build number is no error; the number stays 0 and the text empty.
      if (content_size >= sizeof(VersionSectionFields)) {
        section.build_number = LoadAt<VersionSectionFields>(buffer, content, at).BuildNumber;
        section.text = Ucs2Text(buffer.subspan(content + 2, content_size - 2));
      }
      break;
    // Other types keep their header fields only, so what a COMPRESSION section contains does not
    // appear in the tree.
    default: break;
  }
}

void Reader::ReadGuidDefined(ByteView buffer, FirmwareSection& section, const std::string& at,
                             const std::string& file_label, const std::string& buffer_name,
                             unsigned depth) {
  // This load is checked against the buffer, not the section. The data offset test below makes
  // sure that the fields also lie inside the section.
  const auto fields = LoadAt<GuidDefinedSectionFields>(buffer, section.offset + section.header_size,
                                                       at + ": GUID-defined header");
  section.definition_guid = fields.SectionDefinitionGuid;
  section.data_offset = fields.DataOffset;
  section.guided_attributes = fields.Attributes;
  // With the 4-byte section header and 20 bytes of fields the data can begin at 24 at the
  // earliest. An offset equal to the section's size is allowed and means empty data.
  if (fields.DataOffset < section.header_size + sizeof fields || fields.DataOffset > section.size) {
    throw FirmwareFormatError(at + ": data offset " + Hex(fields.DataOffset) +
                              " is outside the section's " + Hex(section.size) + " bytes");
  }
  const uint64_t data = section.offset + fields.DataOffset;
  const uint64_t data_size = section.size - fields.DataOffset;
  const bool processing = (fields.Attributes & kGuidedSectionProcessingRequired) != 0;
  // A section that needs processing under any other GUID takes neither branch: its GUID and
  // attributes are kept, but it has no children.
  if (processing && GuidsEqual(fields.SectionDefinitionGuid, kLzmaCustomDecompressGuid)) {
    if (depth + 1 > limits_.max_depth) {
      throw FirmwareFormatError(at + ": sections nest deeper than " +
                                std::to_string(limits_.max_depth) + " levels");
    }
    // The smaller of the two limits applies. With the defaults, after 400 MiB have been decoded
    // the next section may take 112 MiB and not 256.
    const uint64_t budget =
        std::min(limits_.max_decoded_section, limits_.max_decoded_total - decoded_total_);
    section.lzma = true;
    section.decoded = DecodeLzmaAlone(buffer.subspan(data, data_size), budget, at);
    decoded_total_ += section.decoded.size();
    // The decoded bytes are a new buffer, so offsets below this section start again at 0, and
    // messages name the LZMA data instead of the outer buffer.
    section.children = ReadSections(section.decoded, 0, section.decoded.size(), file_label,
                                    "the LZMA data in " + file_label, depth + 1);
  } else if (!processing) {
    // The data is the sections themselves (an authentication-only GUID-defined section).
    section.children =
        ReadSections(buffer, data, data + data_size, file_label, buffer_name, depth + 1);
  }
}

}  // namespace

FirmwareImage ReadFirmwareImage(ByteView flash, const FirmwareReadLimits& limits) {
  Reader reader(limits);
  FirmwareImage image;
  image.size = flash.size();
  uint64_t offset = 0;
  // A whole header must still fit, which also keeps the signature read below inside the image.
  while (offset + sizeof(FirmwareVolumeHeader) <= flash.size()) {
    uint32_t signature = 0;
    // Copied out because the bytes of the view need not be aligned for a 32-bit read.
    std::memcpy(&signature, flash.data() + offset + kSignatureOffset, sizeof signature);
    if (signature != kVolumeSignature) {
      offset += kFileAlignment;
      continue;
    }
    // A signature whose header does not hold up is not taken for a volume (board images hold
    // other regions, where the four bytes may occur); a volume whose header holds must read
    // whole, or the image is refused.
    try {
      image.volumes.push_back(
          reader.ReadVolume(flash, offset, flash.size() - offset, "the flash image", 0));
      // Goes past the whole volume, so signatures inside it are not taken for top-level volumes;
      // nested ones are reached through their sections.
      offset = AlignUp(offset + image.volumes.back().length, kFileAlignment);
    } catch (const VolumeHeaderError& error) {
      const std::string message = error.what();  // "FVn (at X of the flash image): why"
      // Keeps just the reason, so "FV0 (at 0x1000 of the flash image): why" becomes "at 0x1000:
      // why". The number is dropped because the next sound volume will get it.
      const size_t why = message.find("): ");
      image.skipped.push_back("at " + Hex(offset) + ": " +
                              (why == std::string::npos ? message : message.substr(why + 3)));
      // Moves on by one step only, as the length in a bad header means nothing and a real volume
      // may start soon after.
      offset += kFileAlignment;
    }
  }
  if (image.volumes.empty()) {
    // The first skipped signature gives the reason, which tells a damaged image from a file that
    // holds no volume.
    throw FirmwareFormatError(
        "not a flash image: no firmware volume at any 8-byte boundary of its " +
        std::to_string(flash.size()) + " bytes" +
        (image.skipped.empty() ? std::string(" (no signature \"_FVH\")")
                               : " (" + image.skipped.front() + ")"));
  }
  return image;
}

FirmwareFile ReadFirmwareFile(ByteView file_bytes, const std::string& what) {
  const auto header = LoadAt<FfsFileHeader>(file_bytes, 0, what + ": not a firmware file");
  bool erase_polarity = true;
  // No volume header is there to give the erase polarity, so the state byte decides it: 0xF8 is
  // the inverted form of 0x07. Any other state, a deleted file's included, is refused.
  if (header.State == static_cast<uint8_t>(~kFileStateComplete)) {
    erase_polarity = true;
  } else if (header.State == kFileStateComplete) {
    erase_polarity = false;
  } else {
    throw FirmwareFormatError(what + ": state " + Hex(header.State) +
                              " is not a complete file's (0xF8, or 0x7 for erase polarity 0)");
  }
  FirmwareReadLimits limits;
  Reader reader(limits);
  // Read as in an FFS3 volume, so a large file is accepted here; whether a given volume can hold
  // it is not decided at this point.
  FirmwareFile file =
      reader.ReadFile(file_bytes, 0, file_bytes.size(), erase_polarity, true, what, what, 0);
  // ReadFile has already refused a size beyond the bytes given, so this catches extra bytes behind
  // the file.
  if (file.size != file_bytes.size()) {
    throw FirmwareFormatError(what + ": the header's size " + Hex(file.size) +
                              " is not the file's length " + Hex(file_bytes.size()));
  }
  return file;
}

// Values without a case, whether OEM types or undefined ones, end up as "OEM". The longest name
// has 21 letters, which just fits the 22-column field of the text listing.
const char* FileTypeName(uint8_t type) {
  switch (static_cast<FileType>(type)) {
    case FileType::Raw: return "RAW";
    case FileType::Freeform: return "FREEFORM";
    case FileType::SecurityCore: return "SECURITY_CORE";
    case FileType::PeiCore: return "PEI_CORE";
    case FileType::DxeCore: return "DXE_CORE";
    case FileType::Peim: return "PEIM";
    case FileType::Driver: return "DRIVER";
    case FileType::CombinedPeimDriver: return "COMBINED_PEIM_DRIVER";
    case FileType::Application: return "APPLICATION";
    case FileType::Mm: return "MM";
    case FileType::FirmwareVolumeImage: return "FIRMWARE_VOLUME_IMAGE";
    case FileType::CombinedMmDxe: return "COMBINED_MM_DXE";
    case FileType::MmCore: return "MM_CORE";
    case FileType::MmStandalone: return "MM_STANDALONE";
    case FileType::MmCoreStandalone: return "MM_CORE_STANDALONE";
    case FileType::FfsPad: return "FFS_PAD";
  }
  return "OEM";
}

// An unlisted type is not an error: the reader keeps such a section unread, and the listing shows
// it as "UNKNOWN".
const char* SectionTypeName(uint8_t type) {
  switch (static_cast<SectionType>(type)) {
    case SectionType::Compression: return "COMPRESSION";
    case SectionType::GuidDefined: return "GUID_DEFINED";
    case SectionType::Disposable: return "DISPOSABLE";
    case SectionType::Pe32: return "PE32";
    case SectionType::Pic: return "PIC";
    case SectionType::Te: return "TE";
    case SectionType::DxeDepex: return "DXE_DEPEX";
    case SectionType::Version: return "VERSION";
    case SectionType::UserInterface: return "USER_INTERFACE";
    case SectionType::Compatibility16: return "COMPATIBILITY16";
    case SectionType::FirmwareVolumeImage: return "FIRMWARE_VOLUME_IMAGE";
    case SectionType::FreeformSubtypeGuid: return "FREEFORM_SUBTYPE_GUID";
    case SectionType::Raw: return "RAW";
    case SectionType::PeiDepex: return "PEI_DEPEX";
    case SectionType::MmDepex: return "MM_DEPEX";
  }
  return "UNKNOWN";
}

}  // namespace zorvane::firmware
