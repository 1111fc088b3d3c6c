/*
 * Assembles firmware structures from the inside out: text or GUIDs become section content,
 * BuildSection wraps content in a header, JoinSections lays sections out with padding, and
 * BuildFirmwareFile puts the file header around the data. Each step returns a new buffer, and both
 * wrappers pick a small or extended header from the total size.
 */
#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"

#include "Tools/FirmwareVolume/Checksums.h"

namespace zorvane::firmware {

namespace {

[[nodiscard]] Bytes Ucs2(std::string_view ascii) {
  Bytes text;
  for (char character : ascii) {
    text.push_back(static_cast<uint8_t>(character));
    text.push_back(0);
  }
  text.push_back(0);
  text.push_back(0);
  return text;
}

}  // namespace

Bytes BuildSection(SectionType type, ByteView content) {
  Bytes section;
  const uint64_t small_size = sizeof(CommonSectionHeader) + content.size();
  // Strictly below, because a Size field holding kMaximumSmallSize itself marks the extended
  // header written in the other branch.
  if (small_size < kMaximumSmallSize) {
    CommonSectionHeader header{};
    SetSize24(header.Size, static_cast<uint32_t>(small_size));
    header.Type = static_cast<uint8_t>(type);
    Append(section, header);
  } else {
    const uint64_t size = sizeof(CommonSectionHeader2) + content.size();
    if (size > UINT32_MAX) {
      throw FirmwareFormatError("a section of " + Hex(size) + " bytes is above the 4 GB limit");
    }
    CommonSectionHeader2 header{};
    SetSize24(header.Base.Size, kMaximumSmallSize);
    header.Base.Type = static_cast<uint8_t>(type);
    header.ExtendedSize = static_cast<uint32_t>(size);
    Append(section, header);
  }
  Append(section, content);
  return section;
}

Bytes BuildUserInterfaceSection(std::string_view name) {
  return BuildSection(SectionType::UserInterface, Ucs2(name));
}

Bytes BuildVersionSection(uint16_t build_number, std::string_view text) {
  Bytes content;
  Append(content, VersionSectionFields{build_number});
  Append(content, Ucs2(text));
  return BuildSection(SectionType::Version, content);
}

Bytes JoinSections(std::span<const Bytes> sections) {
  Bytes joined;
  for (const Bytes& section : sections) {
    // Padding goes in before a section, so the last one gets none: lengths 5 and 6 give offsets 0
    // and 8 and a total of 14.
    joined.resize(AlignUp(joined.size(), kSectionAlignment), 0);
    Append(joined, section);
  }
  return joined;
}

Bytes BuildDependencyExpression(std::span<const EFI_GUID> protocols) {
  Bytes expression;
  if (protocols.empty()) {
    expression.push_back(static_cast<uint8_t>(DepexOpcode::True));
  }
  // The operators are postfix: A, B, C become PUSH A, PUSH B, AND, PUSH C, AND, so one value is
  // left when END is reached.
  for (size_t index = 0; index < protocols.size(); ++index) {
    Append(expression, DepexGuidInstruction{DepexOpcode::Push, protocols[index]});
    if (index > 0) {
      expression.push_back(static_cast<uint8_t>(DepexOpcode::And));
    }
  }
  expression.push_back(static_cast<uint8_t>(DepexOpcode::End));
  return expression;
}

Bytes BuildFirmwareFile(const FirmwareFileFields& fields, ByteView data) {
  uint8_t attributes = fields.attributes;
  if (sizeof(FfsFileHeader) + data.size() > kMaximumSmallSize) {
    attributes |= kFileAttributeLargeFile;
  }
  // A large-file attribute passed in by the caller is kept even when the data would fit the short
  // header, so a rebuilt file does not fall back to the other form.
  const bool large = (attributes & kFileAttributeLargeFile) != 0;
  const uint64_t header_size = large ? sizeof(FfsFileHeader2) : sizeof(FfsFileHeader);
  FfsFileHeader2 header{};
  header.Base.Name = fields.name;
  header.Base.Type = fields.type;
  header.Base.Attributes = attributes;
  if (large) {
    header.ExtendedSize = header_size + data.size();
  } else {
    SetSize24(header.Base.Size, static_cast<uint32_t>(header_size + data.size()));
  }
  header.Base.FileChecksum = (attributes & kFileAttributeChecksum) != 0
                                 ? static_cast<uint8_t>(0x100 - Sum8(data))
                                 : kFixedFileChecksum;
  header.Base.State = StoredCompleteState(fields.erase_polarity);
  Bytes file;
  Append(file, header);
  // Cuts the copied 32-byte header to 24 bytes for a small file. The checksum below must cover
  // just the header, so it is computed before the data is appended.
  file.resize(header_size);
  file[offsetof(FfsFileHeader, HeaderChecksum)] = FileHeaderChecksum(file);
  Append(file, data);
  return file;
}

}  // namespace zorvane::firmware
