/*
 * Checks the bytes the builder produces against values written out by hand, then reads the
 * finished files back with ReadFirmwareFile so that builder and reader must agree. The cases go
 * from a bare dependency expression to a whole driver file and on to content too big for 24-bit
 * size fields.
 */
#include <gtest/gtest.h>

#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"
#include "Tools/FirmwareVolume/ZorvaneDriverFile.h"

namespace zorvane::firmware {
namespace {

// The MP services, HII database and HII string GUIDs as the PI and UEFI specifications print
// them, byte by byte in the EFI_GUID layout.
constexpr uint8_t kMpServices[16] = {0x05, 0xA6, 0xDD, 0x3F, 0x6E, 0xA7, 0x46, 0x4F,
                                     0xAD, 0x29, 0x12, 0xF4, 0x53, 0x1B, 0x3D, 0x08};
// The first three GUID fields are stored little-endian and the last eight bytes as printed: 72 C1
// 9F EF is the field EF9FC172.
constexpr uint8_t kHiiDatabase[16] = {0x72, 0xC1, 0x9F, 0xEF, 0xB2, 0xA1, 0x93, 0x46,
                                      0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42};
constexpr uint8_t kHiiString[16] = {0x74, 0x69, 0xD9, 0x0F, 0xAA, 0x23, 0xDC, 0x4C,
                                    0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A};

// The expression is postfix: push, push, AND, push, AND, END. With 17 bytes for a push and one for
// each other opcode it takes 3 * 17 + 3 = 54 bytes.
TEST(FirmwareFileBuilderTest, TheDriversDependencyExpressionPushesAndAndsItsThreeProtocols) {
  Bytes expected = {0x02};
  expected.insert(expected.end(), std::begin(kMpServices), std::end(kMpServices));
  expected.push_back(0x02);
  expected.insert(expected.end(), std::begin(kHiiDatabase), std::end(kHiiDatabase));
  expected.push_back(0x03);  // AND
  expected.push_back(0x02);
  expected.insert(expected.end(), std::begin(kHiiString), std::end(kHiiString));
  expected.push_back(0x03);  // AND
  expected.push_back(0x08);  // END
  EXPECT_EQ(BuildDependencyExpression(ZorvaneDependencyProtocols()), expected);
  EXPECT_EQ(BuildDependencyExpression({}), (Bytes{0x06, 0x08}));  // TRUE, END
}

TEST(FirmwareFileBuilderTest, TheDriverFileHoldsItsFourSectionsInOrderWithSoundHeaders) {
  const Bytes image(1001, 0x4D);  // an odd size, so the next section needs padding
  const Bytes depex = BuildDependencyExpression(ZorvaneDependencyProtocols());
  const Bytes file =
      BuildDriverFile({.dependency_expression = depex, .image = image, .version = "0.3.0"});
  // Header: GUID, checksums, type DRIVER, attributes 0, size, state 0xF8.
  EXPECT_EQ(std::memcmp(file.data(), &kZorvaneFileGuid, 16), 0);
  EXPECT_EQ(file[17], 0xAA);
  EXPECT_EQ(file[18], 0x07);
  EXPECT_EQ(file[19], 0x00);
  EXPECT_EQ(file[20] | (file[21] << 8) | (file[22] << 16), static_cast<int>(file.size()));
  EXPECT_EQ(file[23], 0xF8);
  // The header bytes must add up to 0 modulo 256 with the file checksum (17) and the state (23)
  // counted as zero, so the state can change later without a new checksum.
  unsigned sum = 0;
  for (size_t index = 0; index < 24; ++index) {
    sum += (index == 17 || index == 23) ? 0 : file[index];
  }
  EXPECT_EQ(sum % 256, 0u);

  // Sections at 4-byte-aligned offsets: 4-byte headers, sizes with the header.
  size_t offset = 24;
  // With the 54-byte expression the sections start at 24, 84, 1092 and 1112, and the file ends at
  // 1130. The name takes 16 bytes as UTF-16 with its NUL; the version adds a 2-byte build number
  // to its 12.
  const std::pair<uint8_t, size_t> expected[] = {
      {0x13, 4 + depex.size()}, {0x10, 4 + image.size()}, {0x15, 4 + 16}, {0x14, 4 + 2 + 12}};
  for (const auto& [type, size] : expected) {
    offset = AlignUp(offset, 4);
    ASSERT_LE(offset + 4, file.size());
    EXPECT_EQ(file[offset] | (file[offset + 1] << 8) | (file[offset + 2] << 16),
              static_cast<int>(size));
    EXPECT_EQ(file[offset + 3], type);
    offset += size;
  }
  // Padding goes between sections and not after the last one.
  EXPECT_EQ(offset, file.size());
  const FirmwareFile read = ReadFirmwareFile(file, "Zorvane.ffs");
  EXPECT_EQ(read.ui_name, "Zorvane");
  ASSERT_EQ(read.sections.size(), 4u);
  EXPECT_EQ(read.sections[3].text, "0.3.0");
}

TEST(FirmwareFileBuilderTest, LargeContentTakesTheExtendedHeaders) {
  // The content alone still fits 24 bits, but a header on top does not. The section then stores FF
  // FF FF as its small size and the real size, 8 + 0xFFFFFF = 0x01000007, in the four bytes after
  // the type.
  const Bytes content(kMaximumSmallSize, 0x33);
  const Bytes section = BuildSection(SectionType::Raw, content);
  ASSERT_EQ(section.size(), 8 + content.size());
  EXPECT_EQ((Bytes{section.begin(), section.begin() + 8}),
            (Bytes{0xFF, 0xFF, 0xFF, 0x19, 0x07, 0x00, 0x00, 0x01}));  // 0x01000007

  const Bytes file =
      BuildFirmwareFile({.name = {}, .type = 0x02, .attributes = kFileAttributeChecksum}, section);
  // The caller asked for the checksum attribute alone; the builder adds the large-file bit itself
  // because of the size.
  EXPECT_EQ(file[19], kFileAttributeLargeFile | kFileAttributeChecksum);
  EXPECT_EQ(file[20] | file[21] | file[22], 0);
  uint64_t extended = 0;
  std::memcpy(&extended, file.data() + 24, 8);
  EXPECT_EQ(extended, file.size());
  EXPECT_EQ(file.size(), 32 + section.size());
  const FirmwareFile read = ReadFirmwareFile(file, "large.ffs");  // both checksums hold
  EXPECT_EQ(read.header_size, 32u);
}

}  // namespace
}  // namespace zorvane::firmware
