/*
 * Feeds crafted images to the reader and checks both what it reports and what it refuses. The
 * first tests read sound images: plain, nested, FFS3, polarity 0, and with deleted files. The
 * parameterised BrokenVolumeTest then damages one sound volume in a different way for each case
 * and expects the message for that fault. The last tests cover LZMA sizes, nesting depth and files
 * that stand alone. Damage to a field covered by a checksum is followed by a new checksum where
 * the case is about something else, since the checksum error would otherwise hide it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "Tests/Tools/FirmwareVolume/CraftedVolume.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"

namespace zorvane::firmware {
namespace {

using test::CraftDriver;
using test::CraftFile;
using test::CraftNestedImage;
using test::CraftVolume;
using test::TestGuid;
using ::testing::HasSubstr;

// 56 bytes of header and 16 of block map make 72, already a multiple of 8. It does not hold for a
// volume with an extended header, whose files start later.
constexpr size_t kFirstFile = test::kCraftedHeaderLength;  // where CraftVolume puts it

// Passes when reading throws FirmwareFormatError with `error` in its message. `limits` lets a test
// lower a bound instead of building an image that exceeds the default.
void ExpectReadError(const Bytes& flash, const std::string& error, FirmwareReadLimits limits = {}) {
  try {
    (void)ReadFirmwareImage(flash, limits);
    ADD_FAILURE() << "read without an error, expected: " << error;
  } catch (const FirmwareFormatError& thrown) {
    EXPECT_THAT(thrown.what(), HasSubstr(error));
  }
}

TEST(FirmwareImageReaderTest, ReadsVolumesFilesAndNamesAtTheirOffsets) {
  const Bytes files[] = {CraftDriver(1), CraftDriver(2, 100)};
  Bytes flash(0x800, 0x00);  // something before the volume that is not one
  const Bytes volume = CraftVolume({.length = 0x1000}, files);
  flash.insert(flash.end(), volume.begin(), volume.end());

  const FirmwareImage image = ReadFirmwareImage(flash);
  ASSERT_EQ(image.volumes.size(), 1u);
  const FirmwareVolume& fv = image.volumes[0];
  EXPECT_EQ(fv.offset, 0x800u);
  EXPECT_EQ(fv.length, 0x1000u);
  EXPECT_TRUE(fv.ffs);
  ASSERT_EQ(fv.files.size(), 2u);
  EXPECT_EQ(fv.files[0].offset, 0x800 + kFirstFile);
  EXPECT_EQ(fv.files[0].ui_name, "Driver1");
  // File offsets count from the start of the flash, while free_offset below counts from the start
  // of the volume. The files are at 72 and 184 in the volume; the second ends at 332, so the free
  // space starts at 336.
  EXPECT_EQ(fv.files[1].offset, 0x800 + AlignUp(kFirstFile + files[0].size(), 8));
  EXPECT_TRUE(GuidsEqual(fv.files[1].name, TestGuid(2)));
  EXPECT_EQ(fv.files[1].type, static_cast<uint8_t>(FileType::Driver));
  EXPECT_EQ(fv.free_offset, AlignUp(fv.files[1].offset - 0x800 + files[1].size(), 8));
  EXPECT_EQ(fv.free_size, 0x1000 - fv.free_offset);
  EXPECT_TRUE(fv.free_space_erased);
}

TEST(FirmwareImageReaderTest, ASignatureWhoseHeaderFailsIsNoVolumeButANestedOneIsAnError) {
  // Other regions of a board's flash may hold the four bytes "_FVH" by chance.
  Bytes flash(0x100, 0x00);
  // The signature is 40 bytes into a volume header, so this makes a candidate at 0x40. Its other
  // fields are zero, which is why the header length is what the reader complains about.
  std::memcpy(flash.data() + 0x40 + 40, "_FVH", 4);
  const Bytes files[] = {CraftDriver(1)};
  const Bytes volume = CraftVolume({.length = 0x400}, files);
  flash.insert(flash.end(), volume.begin(), volume.end());
  const FirmwareImage image = ReadFirmwareImage(flash);
  ASSERT_EQ(image.volumes.size(), 1u);
  EXPECT_EQ(image.volumes[0].offset, 0x100u);
  // A skipped candidate uses up no index, so the real volume is still FV0.
  EXPECT_EQ(image.volumes[0].index, 0u);
  ASSERT_EQ(image.skipped.size(), 1u);
  EXPECT_THAT(image.skipped[0], HasSubstr("at 0x40: header length 0x0 cannot hold a header"));

  // Inside a volume-image section the header must hold.
  Bytes inner = CraftVolume({.length = 0x200});
  // Flips a bit of the checksum field. The same kind of failure that is skipped at the top level
  // is an error here, because the section type promises a volume.
  inner[50] ^= 1;
  const Bytes sections[] = {BuildSection(SectionType::FirmwareVolumeImage, inner)};
  const Bytes outer_files[] = {CraftFile(TestGuid(2), FileType::FirmwareVolumeImage, sections)};
  ExpectReadError(CraftVolume({.length = 0x400}, outer_files),
                  "the header checksum does not add up");
}

TEST(FirmwareImageReaderTest, ReadsTheVolumeNestedInAnLzmaSection) {
  const Bytes inner_files[] = {CraftDriver(7)};
  const Bytes flash = CraftNestedImage(CraftVolume({.length = 0x800}, inner_files));
  const FirmwareImage image = ReadFirmwareImage(flash);
  // The pointers refer into `image`, which must outlive them. The outer volume is visited before
  // the nested one.
  std::vector<const FirmwareVolume*> volumes;
  ForEachVolume(image.volumes, [&](const FirmwareVolume& volume) { volumes.push_back(&volume); });
  ASSERT_EQ(volumes.size(), 2u);
  EXPECT_EQ(volumes[1]->index, 1u);
  EXPECT_EQ(volumes[1]->length, 0x800u);
  ASSERT_EQ(volumes[1]->files.size(), 1u);
  EXPECT_EQ(volumes[1]->files[0].ui_name, "Driver7");
  const FirmwareSection& lzma = image.volumes[0].files[0].sections[0];
  EXPECT_TRUE(lzma.lzma);
  ASSERT_EQ(lzma.children.size(), 2u);
  EXPECT_EQ(lzma.children[1].volumes.size(), 1u);
  // The nested volume has no offset in the flash itself, so its place is described relative to the
  // decompressed data.
  EXPECT_THAT(volumes[1]->where, HasSubstr("of the LZMA data in file"));
}

TEST(FirmwareImageReaderTest, ReadsLargeFilesOfFfs3ExtendedHeadersAndPolarityZero) {
  // A large file: the header's 24-bit size is 0 and ExtendedSize holds it.
  const Bytes large_sections[] = {BuildSection(SectionType::Raw, Bytes(32, 1))};
  Bytes large = CraftFile(TestGuid(3), FileType::Freeform, large_sections, kFileAttributeLargeFile);
  // The attribute decides the header, not the size: 36 is a 4-byte section header and 32 bytes of
  // data.
  ASSERT_EQ(large.size(), sizeof(FfsFileHeader2) + 36);
  const Bytes ffs3_files[] = {large};
  const FirmwareImage ffs3 = ReadFirmwareImage(
      CraftVolume({.length = 0x1000, .ffs3 = true, .ext_header = true}, ffs3_files));
  ASSERT_EQ(ffs3.volumes[0].files.size(), 1u);
  EXPECT_EQ(ffs3.volumes[0].files[0].header_size, sizeof(FfsFileHeader2));
  // The extended header takes 20 bytes after the first 72, so the files start at 92 rounded up to
  // 96.
  EXPECT_EQ(ffs3.volumes[0].files[0].offset, AlignUp(test::kCraftedHeaderLength + 20, 8));
  ASSERT_TRUE(ffs3.volumes[0].fv_name);

  // File and volume must be built for the same polarity, because the state byte is read according
  // to the volume's. Erased space is 0x00 here.
  const Bytes zero_files[] = {CraftFile(TestGuid(4), FileType::Freeform, large_sections, 0, false)};
  const FirmwareImage zero =
      ReadFirmwareImage(CraftVolume({.length = 0x1000, .erase_polarity = false}, zero_files));
  ASSERT_EQ(zero.volumes[0].files.size(), 1u);
  EXPECT_TRUE(zero.volumes[0].free_space_erased);
}

TEST(FirmwareImageReaderTest, DeletedFilesAreListedButTheirDataIsNotRead) {
  Bytes file = CraftDriver(5);
  // With polarity 1 a state bit is set by clearing it, as flash can do without an erase. The
  // header checksum leaves the state out, so it still holds.
  file[offsetof(FfsFileHeader, State)] &= static_cast<uint8_t>(~kFileStateDeleted);
  file.back() ^= 0xFF;  // data that no longer matters
  const Bytes files[] = {file};
  const FirmwareImage image = ReadFirmwareImage(CraftVolume({}, files));
  ASSERT_EQ(image.volumes[0].files.size(), 1u);
  EXPECT_TRUE(image.volumes[0].files[0].deleted);
}

TEST(FirmwareImageReaderTest, NamesAreValidPrintableUtf8WhateverTheirUnits) {
  // "Aé", a lone surrogate, an escape character, the euro sign, then NUL.
  const Bytes name = {0x41, 0x00, 0xE9, 0x00, 0x00, 0xD8, 0x1B, 0x00, 0xAC, 0x20, 0x00, 0x00};
  const Bytes sections[] = {BuildSection(SectionType::UserInterface, name)};
  const Bytes files[] = {CraftFile(TestGuid(1), FileType::Freeform, sections)};
  const FirmwareImage image = ReadFirmwareImage(CraftVolume({}, files));
  // The lone surrogate becomes U+FFFD, the escape character a question mark, and the NUL ends the
  // name.
  EXPECT_EQ(image.volumes[0].files[0].ui_name, "A\u00E9\uFFFD?\u20AC");
  // The JSON library throws when it serialises a string that is not valid UTF-8, so a raw
  // surrogate in a name would break the JSON listing.
  EXPECT_NO_THROW((void)nlohmann::json(image.volumes[0].files[0].ui_name).dump());
}

// One way to damage a sound volume, with the message it must lead to. The name becomes part of the
// test's name.
struct BrokenCase {
  const char* name;
  std::function<void(Bytes&)> damage;  // applied to a volume holding CraftDriver(1)
  const char* error;
};

// GoogleTest finds this through the namespace of BrokenCase and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const BrokenCase& broken, std::ostream* out) { *out << broken.name; }

// Offsets in the crafted volume.
constexpr size_t kFileSize = 20;  // of the first file's header
constexpr size_t kSection = kFirstFile + sizeof(FfsFileHeader);

// Writes one byte of the first file's header and by default recomputes the header checksum, so
// that the reader gets as far as the field in question. The file checksum byte is not part of that
// sum, hence `fix_header` false for it.
void SetFileField(Bytes& volume, size_t field, uint8_t value, bool fix_header = true) {
  volume[kFirstFile + field] = value;
  if (fix_header) {
    volume[kFirstFile + offsetof(FfsFileHeader, HeaderChecksum)] =
        FileHeaderChecksum(ByteView(volume).subspan(kFirstFile, sizeof(FfsFileHeader)));
  }
}

const BrokenCase kBrokenCases[] = {
    {"NoSignature", [](Bytes& v) { v[40] = 'X'; },
     "not a flash image: no firmware volume at any 8-byte boundary of its 4096 bytes (no "
     "signature"},
    {"HeaderChecksum", [](Bytes& v) { v[50] ^= 1; }, "the header checksum does not add up"},
    {"LengthPastTheImage",
     [](Bytes& v) {
       // Second byte of the volume length at offset 32: 0x1000 becomes 0x2000.
       v[33] = 0x20;
       test::FixVolumeChecksum(v);
     },
     "volume length 0x2000 runs past the 0x1000 bytes that hold it"},
    {"BlockMapDoesNotAddUp",
     [](Bytes& v) {
       // Low byte of the block length, so one block of 0x1001 bytes.
       v[60] = 0x01;
       test::FixVolumeChecksum(v);
     },
     "the block map covers 0x1001 bytes, the volume length is 0x1000"},
    {"BlockMapWithoutEnd",
     [](Bytes& v) {
       // Turns the end entry into a real one. Both entries then describe one block of 0x800 bytes,
       // which still adds up to 0x1000, so the missing end is the one fault left.
       v[64] = 1;
       v[60] = 0;
       v[61] = 0x08;
       v[69] = 0x08;
       test::FixVolumeChecksum(v);
     },
     "the block map has no {0, 0} end"},
    {"HeaderLengthTooShort",
     [](Bytes& v) {
       // 64 bytes hold the 56-byte header and one map entry, but not the end entry.
       v[48] = 0x40;
       test::FixVolumeChecksum(v);
     },
     "cannot hold a header and its block map"},
    {"FileHeaderChecksum",
     [](Bytes& v) { v[kFirstFile + offsetof(FfsFileHeader, HeaderChecksum)] ^= 1; },
     "the header checksum is"},
    {"FileSizePastTheVolume", [](Bytes& v) { SetFileField(v, kFileSize + 1, 0x10); },
     "runs past the end of the volume"},
    {"FileSizeBelowItsHeader",
     [](Bytes& v) {
       // The size is stored low byte first. The driver's 112 bytes become 8, less than the 24 of
       // the header.
       SetFileField(v, kFileSize, 8);
       SetFileField(v, kFileSize + 1, 0);
     },
     "is smaller than its header"},
    {"FixedChecksumNotAA",
     [](Bytes& v) { SetFileField(v, offsetof(FfsFileHeader, FileChecksum), 0xAB, false); },
     "a file without the checksum attribute holds 0xAA"},
    {"DataChecksum",
     [](Bytes& v) { SetFileField(v, offsetof(FfsFileHeader, Attributes), kFileAttributeChecksum); },
     "the data checksum does not add up"},
    {"LargeFileInFfs2",
     [](Bytes& v) {
       SetFileField(v, offsetof(FfsFileHeader, Attributes), kFileAttributeLargeFile);
     },
     "a large file (attribute 0x01) in a volume that is not FFS3"},
    {"SectionPastTheFile",
     [](Bytes& v) {
       // 68 becomes 324, more than the whole 112-byte file. The file header is untouched, so its
       // checksum still holds.
       v[kSection + 1] += 1;  // the PE32 section's size grows by 256
     },
     "runs past the end of what holds it"},
    {"SectionSmallerThanItsHeader",
     [](Bytes& v) {
       v[kSection] = 2;
       v[kSection + 1] = 0;
       v[kSection + 2] = 0;
     },
     "is smaller than its header"},
};

class BrokenVolumeTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenVolumeTest, ReportsTheFieldAndReadsNoFurther) {
  const Bytes files[] = {CraftDriver(1)};
  Bytes volume = CraftVolume({.length = 0x1000}, files);
  GetParam().damage(volume);
  ExpectReadError(volume, GetParam().error);
}

// Names the tests after the cases. GoogleTest requires these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenVolumeTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareImageReaderTest, RefusesLzmaDataThatDoesNotDecodeToItsSize) {
  const Bytes inner_files[] = {CraftDriver(7)};
  Bytes flash = CraftNestedImage(CraftVolume({.length = 0x800}, inner_files));
  const FirmwareImage image = ReadFirmwareImage(flash);
  const FirmwareSection& lzma = image.volumes[0].files[0].sections[0];
  // The section's offset leads to its header and data_offset past it to the LZMA header. The
  // enclosing file has no data checksum, so changing this field is noticed by the LZMA reading
  // alone.
  const size_t size_field =
      lzma.offset + lzma.data_offset + offsetof(LzmaAloneHeader, UncompressedSize);

  Bytes wrong_size = flash;
  wrong_size[size_field] += 1;
  ExpectReadError(wrong_size, "does not decode to the");
  Bytes huge = flash;
  // Byte 5 of the little-endian 8-byte size, which adds 0x7F << 40, about 127 TiB.
  huge[size_field + 5] = 0x7F;  // far above any limit
  ExpectReadError(huge, "is above the limit");
}

TEST(FirmwareImageReaderTest, BoundsTheNesting) {
  Bytes volume = CraftVolume({.length = 0x800});
  // Wraps the volume three times, so the innermost is at depth 3. The extra 0x100 bytes per level
  // have to hold the volume, file and section headers, which take 72 + 24 + 4 = 100.
  for (int level = 0; level < 3; ++level) {
    const Bytes sections[] = {BuildSection(SectionType::FirmwareVolumeImage, volume)};
    const Bytes files[] = {CraftFile(TestGuid(level), FileType::FirmwareVolumeImage, sections)};
    volume = CraftVolume({.length = volume.size() + 0x100}, files);
  }
  EXPECT_NO_THROW((void)ReadFirmwareImage(volume, {.max_depth = 3}));
  ExpectReadError(volume, "nest deeper than 2 levels", {.max_depth = 2});
}

TEST(FirmwareImageReaderTest, ReadsAStandaloneFileAndRefusesItsFaults) {
  const Bytes driver = CraftDriver(9);
  const FirmwareFile file = ReadFirmwareFile(driver, "Z.ffs");
  EXPECT_EQ(file.sections.size(), 2u);
  EXPECT_EQ(file.ui_name, "Driver9");

  Bytes longer = driver;
  longer.push_back(0xFF);
  Bytes half_written = driver;
  // A complete file has 0xF8. In 0xFC the bit for valid data is not yet cleared, as if writing had
  // stopped after the header.
  half_written[offsetof(FfsFileHeader, State)] = 0xFC;
  Bytes cut = driver;
  cut.resize(10);
  // The pairs deduce to the same type because the string literals decay to pointers, which the
  // braced list needs.
  for (const auto& [bytes, error] : {std::pair{longer, "is not the file's length"},
                                     std::pair{half_written, "is not a complete file's"},
                                     std::pair{cut, "Z.ffs: not a firmware file"}}) {
    try {
      (void)ReadFirmwareFile(bytes, "Z.ffs");
      ADD_FAILURE() << "accepted, expected: " << error;
    } catch (const FirmwareFormatError& thrown) {
      EXPECT_THAT(thrown.what(), HasSubstr(error));
    }
  }
}

}  // namespace
}  // namespace zorvane::firmware
