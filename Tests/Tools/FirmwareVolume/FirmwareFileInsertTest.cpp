/*
 * Inserts crafted files into crafted flash images and reads the result back with the image reader
 * to see where they went and what else changed. The tests start with a single plain volume, go on
 * to volumes nested with and without compression, where the enclosing section and file must be
 * rebuilt too, and end with the variant that works on paths. Refusals go through ExpectRefused,
 * which compares part of the message. File offsets in an InsertResult count from the start of the
 * volume, those of the reader from the start of the flash.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Tests/Support/ScratchFiles.h"
#include "Tests/Tools/FirmwareVolume/CraftedVolume.h"
#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"

namespace zorvane::firmware {
namespace {

using test::CraftDriver;
using test::CraftNestedImage;
using test::CraftVolume;
using test::TestGuid;
using ::testing::HasSubstr;

// The files of the volume numbered `index`, read back from `flash`.
std::vector<FirmwareFile> FilesOf(const Bytes& flash, unsigned index) {
  const FirmwareImage image = ReadFirmwareImage(flash);
  // Stays empty when no volume has this index. The files are copied out because the image they
  // belong to ends with this function.
  std::vector<FirmwareFile> files;
  ForEachVolume(image.volumes, [&](const FirmwareVolume& volume) {
    if (volume.index == index) {
      files = volume.files;
    }
  });
  return files;
}

// Passes when the insert throws FirmwareFormatError with `error` somewhere in its message. An
// exception of another type is not caught here and fails the test by itself.
void ExpectRefused(ByteView flash, ByteView ffs, const InsertOptions& options,
                   const std::string& error) {
  try {
    (void)InsertFirmwareFile(flash, ffs, options);
    ADD_FAILURE() << "inserted, expected: " << error;
  } catch (const FirmwareFormatError& thrown) {
    EXPECT_THAT(thrown.what(), HasSubstr(error));
  }
}

TEST(FirmwareFileInsertTest, AddsTheFileAfterTheLastOneAndKeepsEverythingElse) {
  // The second file is 84 bytes long, not a multiple of 8, so the new one cannot simply follow its
  // last byte: the files start at 72 and 184, the second ends at 268, and the next aligned place
  // is 272.
  const Bytes files[] = {CraftDriver(1), CraftDriver(2, 33)};
  Bytes flash(0x100, 0x42);  // bytes before the volume
  const Bytes volume = CraftVolume({.length = 0x1000}, files);
  flash.insert(flash.end(), volume.begin(), volume.end());
  flash.insert(flash.end(), 0x80, 0x43);  // and after it
  const Bytes driver = CraftDriver(3, 200);

  const InsertResult result = InsertFirmwareFile(flash, driver, {});
  ASSERT_EQ(result.flash.size(), flash.size());
  EXPECT_EQ(result.volume_index, 0u);
  const auto files_after = FilesOf(result.flash, 0);
  ASSERT_EQ(files_after.size(), 3u);
  EXPECT_EQ(files_after[2].ui_name, "Driver3");
  // The volume starts at 0x100, which has to come off the reader's offset before the two can be
  // compared.
  EXPECT_EQ(files_after[2].offset - 0x100, result.file_offset);
  EXPECT_EQ(result.file_offset % 8, 0u);
  // Byte for byte: the file where it went, the old bytes everywhere else.
  for (size_t index = 0; index < flash.size(); ++index) {
    // Before the file this unsigned difference wraps round to a huge number, so the condition
    // below tests the lower bound as well.
    const size_t in_file = index - 0x100 - result.file_offset;
    if (index >= 0x100 + result.file_offset && in_file < driver.size()) {
      ASSERT_EQ(result.flash[index], driver[in_file]) << index;
    } else {
      ASSERT_EQ(result.flash[index], flash[index]) << index;
    }
  }
}

// Driver 1 takes bytes 72 to 184 of the 512, which leaves 328 free. The new file needs 560, so the
// message must report 232 missing.
TEST(FirmwareFileInsertTest, NoRoomSaysHowManyBytesAreMissing) {
  const Bytes files[] = {CraftDriver(1)};
  const Bytes flash = CraftVolume({.length = 0x200}, files);
  const uint64_t free_offset = ReadFirmwareImage(flash).volumes[0].free_offset;
  const Bytes driver = CraftDriver(2, 0x200);
  const uint64_t missing = driver.size() - (0x200 - free_offset);
  ExpectRefused(flash, driver, {},
                "no room in FV0 (at 0x0 of the flash image): the file needs " +
                    std::to_string(driver.size()) + " bytes, " +
                    std::to_string(0x200 - free_offset) + " are free: " + std::to_string(missing) +
                    " bytes are missing");
}

TEST(FirmwareFileInsertTest, ASecondFileOfTheSameGuidIsRefusedUnlessReplaced) {
  const Bytes files[] = {CraftDriver(1), CraftDriver(2)};
  const Bytes flash = CraftVolume({.length = 0x1000}, files);
  // Bigger than the file it replaces, which works in place because nothing but free space follows
  // the last file.
  const Bytes new_last = CraftDriver(2, 500);
  ExpectRefused(flash, new_last, {},
                "a file with GUID {7E570002-1234-5678-9ABC-DEF012345602} is "
                "already in FV0");

  // The last file: its place is reused.
  const InsertResult last = InsertFirmwareFile(flash, new_last, {.replace = true});
  EXPECT_TRUE(last.replaced);
  auto after = FilesOf(last.flash, 0);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].size, new_last.size());
  EXPECT_EQ(after[1].offset, FilesOf(flash, 0)[1].offset);

  // Another: marked deleted, the new one goes at the end.
  const Bytes new_first = CraftDriver(1, 10);
  // Starts again from the original flash, not from the result above. The new file is smaller than
  // the old one and still does not take its place, since another file follows; the old entry stays
  // in the list, marked deleted.
  const InsertResult first = InsertFirmwareFile(flash, new_first, {.replace = true});
  after = FilesOf(first.flash, 0);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[0].deleted);
  EXPECT_FALSE(after[2].deleted);
  EXPECT_TRUE(GuidsEqual(after[2].name, TestGuid(1)));
  EXPECT_EQ(after[2].size, new_first.size());
}

TEST(FirmwareFileInsertTest, RefusesAnFfsThatIsNotAValidFile) {
  const Bytes flash = CraftVolume({.length = 0x1000});
  Bytes bad_checksum = CraftDriver(1);
  // Byte 16 is the header checksum itself. The volume is empty and no index is given, which would
  // be refused as well, so getting the file's error shows that the file is checked before a volume
  // is chosen.
  bad_checksum[16] ^= 0x01;
  ExpectRefused(
      flash, bad_checksum, {},
      "file {7E570001-1234-5678-9ABC-DEF012345601} at 0x0 of the FFS file: the header checksum");
  // Ten bytes cannot hold the 24-byte file header.
  ExpectRefused(flash, Bytes(10, 0), {}, "the FFS file: not a firmware file");
  ExpectRefused(Bytes(0x1000, 0xFF), CraftDriver(1), {}, "not a flash image");
}

TEST(FirmwareFileInsertTest, KeepsTheDataAlignmentTheFileAsksFor) {
  const Bytes files[] = {CraftDriver(1, 3)};  // leaves the free space at an odd 8-byte offset
  const Bytes flash = CraftVolume({.length = 0x2000}, files);
  // Value 5 of the alignment field asks for 4 KB. It applies to the data behind the header, so the
  // header itself starts 24 bytes before the boundary.
  constexpr uint8_t kAlign4K = 5 << kFileAttributeDataAlignmentShift;
  const InsertResult result = InsertFirmwareFile(flash, CraftDriver(2, 40, kAlign4K), {});
  // The free space starts at 128, so the first place that fits is 4072, with the data at 4096.
  // That is why the volume is 0x2000 long: the file would run past the end of a 0x1000 one.
  EXPECT_EQ((result.file_offset + sizeof(FfsFileHeader)) % 4096, 0u);
  const auto after = FilesOf(result.flash, 0);
  ASSERT_EQ(after.size(), 3u);  // a pad file fills the gap
  EXPECT_EQ(after[1].type, static_cast<uint8_t>(FileType::FfsPad));
  EXPECT_EQ(after[2].offset, result.file_offset);
}

TEST(FirmwareFileInsertTest, RebuildsTheLzmaSectionAroundANestedVolume) {
  const Bytes inner_files[] = {CraftDriver(1),
                               test::CraftFile(TestGuid(0xDC), FileType::DxeCore, {})};
  const Bytes flash = CraftNestedImage(CraftVolume({.length = 0x800}, inner_files), 0x4000);
  const InsertResult result = InsertFirmwareFile(flash, CraftDriver(2), {});
  EXPECT_EQ(result.volume_index, 1u);  // found by its DXE core
  EXPECT_THAT(result.volume_where, HasSubstr("LZMA data"));
  // The image must not grow: the larger LZMA section takes its extra bytes from the free space of
  // the outer volume.
  ASSERT_EQ(result.flash.size(), flash.size());
  const auto inner = FilesOf(result.flash, 1);
  ASSERT_EQ(inner.size(), 3u);
  EXPECT_EQ(inner[2].ui_name, "Driver2");
  // The outer file grew with the compressed data; its header checksum is sound (read back), and
  // the outer volume's header did not change.
  EXPECT_TRUE(
      std::equal(flash.begin(), flash.begin() + test::kCraftedHeaderLength, result.flash.begin()));
  // The image data alone is larger than the whole 0x800-byte inner volume, so the refusal names
  // FV1 before the outer volume matters.
  ExpectRefused(flash, CraftDriver(2, 0x900), {.volume_index = 1}, "no room in FV1");
}

TEST(FirmwareFileInsertTest, RebuildsAVolumeNestedWithoutCompressionInPlace) {
  const Bytes inner_files[] = {CraftDriver(1)};
  const Bytes sections[] = {
      BuildSection(SectionType::FirmwareVolumeImage, CraftVolume({.length = 0x400}, inner_files))};
  const Bytes outer_files[] = {
      test::CraftFile(TestGuid(0xF1), FileType::FirmwareVolumeImage, sections)};
  const Bytes flash = CraftVolume({.length = 0x800}, outer_files);
  // The outer file has no checksum attribute, so its header holds the fixed 0xAA and does not
  // depend on the data that changes inside it.
  const InsertResult result = InsertFirmwareFile(flash, CraftDriver(2), {.volume_index = 1});
  // The outer file keeps its size and header; only the inner volume's free space changed.
  size_t changed = 0;
  for (size_t index = 0; index < flash.size(); ++index) {
    changed += flash[index] != result.flash[index];
  }
  // An upper bound and not an equality, because bytes of the driver that are 0xFF equal the erased
  // bytes they replace.
  EXPECT_LE(changed, CraftDriver(2).size());
  EXPECT_EQ(FilesOf(result.flash, 1).back().ui_name, "Driver2");
}

TEST(FirmwareFileInsertTest, WritesTheStateAVolumeOfErasePolarityZeroWants) {
  // The volume is empty, so the insert has to name it by index; the search for a driver volume
  // would find none.
  const Bytes flash = CraftVolume({.length = 0x400, .erase_polarity = false});
  const Bytes driver = CraftDriver(1);  // stored for polarity 1: 0xF8
  const InsertResult result = InsertFirmwareFile(flash, driver, {.volume_index = 0});
  // With polarity 0 the erased state of a bit is 0, so the state byte must be stored inverted from
  // the 0xF8 the file came with.
  EXPECT_EQ(result.flash[result.file_offset + offsetof(FfsFileHeader, State)], kFileStateComplete);
  const auto files = FilesOf(result.flash, 0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(files[0].deleted);
  EXPECT_EQ(files[0].ui_name, "Driver1");
}

// An outer volume whose LZMA file is followed by another file; `tail` bytes after the LZMA
// stream (which decoders do not read) let the rebuilt section come out shorter.
Bytes NestedImageWithAFileBehind(size_t tail) {
  const Bytes inner_files[] = {CraftDriver(1)};
  const Bytes plain[] = {
      BuildSection(SectionType::FirmwareVolumeImage, CraftVolume({.length = 0x800}, inner_files))};
  Bytes lzma = test::CraftLzmaSection(JoinSections(plain));
  lzma.insert(lzma.end(), tail, 0x00);
  CommonSectionHeader header;
  std::memcpy(&header, lzma.data(), sizeof header);
  // The section must claim the tail as its own, or the bytes after the stream would be read as the
  // next section. This happens before CraftFile runs, so the file's size and header checksum
  // already cover the tail.
  SetSize24(header.Size, static_cast<uint32_t>(lzma.size()));
  std::memcpy(lzma.data(), &header, sizeof header);
  const Bytes sections[] = {lzma};
  const Bytes files[] = {test::CraftFile(TestGuid(0xF0), FileType::FirmwareVolumeImage, sections),
                         CraftDriver(9)};
  return CraftVolume({.length = 0x1000}, files);
}

TEST(FirmwareFileInsertTest, AnEnclosingFileKeepsTheNextFileWhereItIs) {
  // Rebuilding drops the 0x100 tail bytes, while the second driver, nearly a copy of the first,
  // adds little to the compressed data. The outer file therefore ends up shorter.
  const Bytes shrinking = NestedImageWithAFileBehind(0x100);
  const uint64_t next = FilesOf(shrinking, 0)[1].offset;
  const InsertResult result = InsertFirmwareFile(shrinking, CraftDriver(2), {.volume_index = 1});
  const auto outer = FilesOf(result.flash, 0);
  ASSERT_EQ(outer.size(), 3u);  // a pad file covers what the shorter file left
  EXPECT_EQ(outer[1].type, static_cast<uint8_t>(FileType::FfsPad));
  // The next file must not move, which is why the gap is filled with a pad file instead of being
  // closed.
  EXPECT_EQ(outer[2].offset, next);
  EXPECT_EQ(outer[2].ui_name, "Driver9");
  EXPECT_EQ(FilesOf(result.flash, 1).back().ui_name, "Driver2");

  // Growing into the next file is refused.
  Bytes noise(0x300);
  // A fixed seed gives the same noise in every run. The multiplication wraps modulo 2^32, and bits
  // 16 to 23 are taken because the low bits of such a generator repeat after short periods.
  uint32_t state = 7;
  for (uint8_t& byte : noise) {
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 16);
  }
  const Bytes noisy_sections[] = {BuildSection(SectionType::Pe32, noise)};
  // The 0x300 bytes of noise fit the free space of the inner volume, so the refusal can come only
  // from the outer level, where Driver9 follows directly and no tail leaves slack.
  ExpectRefused(NestedImageWithAFileBehind(0),
                test::CraftFile(TestGuid(3), FileType::Driver, noisy_sections), {.volume_index = 1},
                "are there before the next file");
}

TEST(FirmwareFileInsertTest, TheEnclosingVolumeMustHoldTheGrownFile) {
  // Random image bytes hardly compress: the LZMA section grows past the outer volume.
  Bytes noise(0x600);
  uint32_t state = 1;
  for (uint8_t& byte : noise) {
    state = state * 1103515245 + 12345;
    byte = static_cast<uint8_t>(state >> 16);
  }
  const Bytes inner_files[] = {CraftDriver(1)};
  // The file with 0x600 bytes of noise fits the 0x800-byte inner volume, but the compressed result
  // cannot fit an outer volume of 0x400 bytes. The error must therefore name FV0, although FV1 was
  // asked for.
  const Bytes flash = CraftNestedImage(CraftVolume({.length = 0x800}, inner_files), 0x400);
  const Bytes noisy_sections[] = {BuildSection(SectionType::Pe32, noise)};
  const Bytes noisy = test::CraftFile(TestGuid(2), FileType::Driver, noisy_sections);
  ExpectRefused(flash, noisy, {.volume_index = 1},
                "no room in FV0 (at 0x0 of the flash image): file");
}

TEST(FirmwareFileInsertTest, ALargeFileGoesIntoFfs3VolumesOnly) {
  const Bytes sections[] = {BuildSection(SectionType::Raw, Bytes(40, 0x21))};
  // Setting the attribute by hand gives a large-file header to a file of 76 bytes, so the test
  // needs no 16 MB of data. The refusal goes by the attribute, not by the size.
  const Bytes large = test::CraftFile(TestGuid(5), FileType::Freeform, sections,
                                      kFileAttributeLargeFile | kFileAttributeChecksum);
  ExpectRefused(CraftVolume({.length = 0x400}), large, {.volume_index = 0},
                "a large file (above 16 MB) needs an FFS3 volume; FV0 (at 0x0 of the flash "
                "image) is FFS2");
  const InsertResult result =
      InsertFirmwareFile(CraftVolume({.length = 0x400, .ffs3 = true}), large, {.volume_index = 0});
  const auto files = FilesOf(result.flash, 0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].header_size, sizeof(FfsFileHeader2));
  EXPECT_EQ(files[0].size, large.size());
}

TEST(FirmwareFileInsertTest, NamesAVolumeThatIsNotThere) {
  const Bytes flash = CraftVolume({.length = 0x1000});
  ExpectRefused(flash, CraftDriver(1), {.volume_index = 4},
                "there is no volume FV4: the image holds FV0 to FV0");
  // Without an index a volume is searched for, and the empty FV0 does not qualify.
  ExpectRefused(flash, CraftDriver(1), {}, "no volume of the image holds DXE drivers");
}

TEST(FirmwareFileInsertTest, WritesTheNewImageOnlyWhenComplete) {
  const Bytes files[] = {CraftDriver(1)};
  // The temporary volume lives until the end of this declaration, long enough for the string to
  // copy its bytes. The explicit length is needed because the data contains zero bytes, and it
  // must match the layout's.
  zorvane::test::ScratchFile flash(
      ".fd",
      std::string(reinterpret_cast<const char*>(CraftVolume({.length = 0x400}, files).data()),
                  0x400));
  const Bytes driver = CraftDriver(2);
  zorvane::test::ScratchFile ffs(".ffs", std::string(driver.begin(), driver.end()));
  zorvane::test::ScratchDirectory out_dir;
  const auto out = out_dir.Path() / "new.fd";

  const InsertResult result = InsertFirmwareFileIntoImage(flash.Path(), ffs.Path(), out, {});
  EXPECT_EQ(ReadWholeFile(out), result.flash);

  // A failure leaves no file behind, nor a temporary one, and the old output untouched.
  const auto second = out_dir.Path() / "second.fd";
  EXPECT_THROW(
      (void)InsertFirmwareFileIntoImage(flash.Path(), ffs.Path(), second, {.volume_index = 3}),
      FirmwareFormatError);
  // The output is also the input here. It already holds Driver2, so inserting it again without
  // replace is refused, and the next check shows that the existing file kept its bytes.
  EXPECT_THROW((void)InsertFirmwareFileIntoImage(out, ffs.Path(), out, {}), FirmwareFormatError);
  EXPECT_EQ(ReadWholeFile(out), result.flash);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out_dir.Path())) {
    ++entries;
  }
  // Just new.fd: neither second.fd nor a leftover of the failed runs may be in the folder.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace zorvane::firmware
