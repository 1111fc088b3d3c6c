// The real flash image: Debian's OVMF_CODE_4M.fd, with the qemu-q35 profile's Zorvane.ffs put
// into its DXE volume; Debian's uefitool-cli (UEFIExtract) reads the result as a second reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Tests/Support/ScratchFiles.h"
#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"
#include "Tools/FirmwareVolume/ZorvaneDriverFile.h"
#include "Tools/Ovmf/OvmfBoot.h"

namespace zorvane::firmware {
namespace {

using ::testing::ElementsAre;

constexpr const char* kZorvaneGuidText = "29CB5C0D-EE56-4C06-98CC-F9BFB6B564D3";

// ForEachVolume also reaches volumes nested inside files, which image.volumes alone does not list.
// The result is null when no volume carries the index. The pointer leads into image, so it must
// not be used once that image is gone.
const FirmwareVolume* VolumeNumbered(const FirmwareImage& image, unsigned index) {
  const FirmwareVolume* found = nullptr;
  ForEachVolume(image.volumes, [&](const FirmwareVolume& volume) {
    if (volume.index == index) {
      found = &volume;
    }
  });
  return found;
}

size_t CountOfType(const FirmwareVolume& volume, FileType type) {
  return std::count_if(volume.files.begin(), volume.files.end(), [type](const FirmwareFile& file) {
    return file.type == static_cast<uint8_t>(type);
  });
}

class OvmfFlashImageTest : public ::testing::Test {
 protected:
  // Both files are read again before each test, so a test starts from unmodified bytes.
  void SetUp() override {
    ovmf_ = ReadWholeFile(ovmf::FindOvmfFirmware().code);
    ffs_ = ReadWholeFile(ZORVANE_QEMU_Q35_FFS);
  }
  Bytes ovmf_;
  Bytes ffs_;
};

TEST_F(OvmfFlashImageTest, ListsThePeiAndDxeVolumesNestedInTheLzmaSection) {
  const FirmwareImage image = ReadFirmwareImage(ovmf_);
  ASSERT_EQ(image.volumes.size(), 2u);  // the main volume and the reset-vector volume
  EXPECT_EQ(image.volumes[0].offset, 0u);
  EXPECT_EQ(image.volumes[1].offset, 0x348000u);
  const FirmwareFile& outer = image.volumes[0].files.at(0);
  EXPECT_EQ(outer.type, static_cast<uint8_t>(FileType::FirmwareVolumeImage));
  ASSERT_EQ(outer.sections.size(), 1u);
  ASSERT_TRUE(outer.sections[0].lzma);
  // Indexes 1 and 2 belong to the volumes nested in the LZMA section, not to the second entry of
  // image.volumes. The numbering therefore goes into a volume's contents before it moves on to the
  // next top-level volume.
  const FirmwareVolume* pei = VolumeNumbered(image, 1);
  const FirmwareVolume* dxe = VolumeNumbered(image, 2);
  ASSERT_TRUE(pei && dxe);
  EXPECT_EQ(pei->length, 0xE0000u);
  EXPECT_EQ(CountOfType(*pei, FileType::PeiCore), 1u);
  // 0xC00000 is 12 MiB, far more than the 0x348000 bytes before the reset-vector volume, so this
  // is the length after decompression.
  EXPECT_EQ(dxe->length, 0xC00000u);
  EXPECT_EQ(CountOfType(*dxe, FileType::DxeCore), 1u);
  EXPECT_GT(CountOfType(*dxe, FileType::Driver), 100u);
}

TEST_F(OvmfFlashImageTest, InsertPutsZorvaneIntoTheDxeVolumeAndKeepsTheRest) {
  const InsertResult result = InsertFirmwareFile(ovmf_, ffs_, {});
  EXPECT_EQ(result.volume_index, 2u);
  // The size check has to stop the test on failure: the std::equal calls below get no end for
  // result.flash and would read past a shorter one.
  ASSERT_EQ(result.flash.size(), ovmf_.size());
  const FirmwareImage before = ReadFirmwareImage(ovmf_);
  const FirmwareImage after = ReadFirmwareImage(result.flash);
  // Only the first top-level volume was rebuilt: its header, and everything behind it, is the same.
  const uint64_t rebuilt_end = after.volumes[0].offset + after.volumes[0].length;
  EXPECT_TRUE(
      std::equal(ovmf_.begin() + rebuilt_end, ovmf_.end(), result.flash.begin() + rebuilt_end));
  EXPECT_TRUE(std::equal(ovmf_.begin(), ovmf_.begin() + after.volumes[0].header_length,
                         result.flash.begin()));

  const FirmwareVolume* dxe = VolumeNumbered(after, 2);
  ASSERT_NE(dxe, nullptr);
  EXPECT_EQ(dxe->files.size(), VolumeNumbered(before, 2)->files.size() + 1);
  // The inserted file is expected behind the files already there, so it is the last one.
  const FirmwareFile& zorvane = dxe->files.back();
  EXPECT_TRUE(GuidsEqual(zorvane.name, kZorvaneFileGuid));
  EXPECT_EQ(zorvane.ui_name, "Zorvane");
  EXPECT_EQ(zorvane.size, ffs_.size());
  std::vector<std::string> sections;
  for (const FirmwareSection& section : zorvane.sections) {
    sections.push_back(SectionTypeName(section.type));
  }
  EXPECT_THAT(sections, ElementsAre("DXE_DEPEX", "PE32", "USER_INTERFACE", "VERSION"));
  // Every other file of every volume is as it was.
  EXPECT_EQ(VolumeNumbered(after, 1)->files.size(), VolumeNumbered(before, 1)->files.size());

  // Again: refused; replaced, still one.
  try {
    (void)InsertFirmwareFile(result.flash, ffs_, {});
    // This line is reached only if nothing was thrown. An exception of another type is not caught
    // here and fails the test as well.
    ADD_FAILURE() << "a second copy was inserted";
  } catch (const FirmwareFormatError& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("already in FV2"));
  }
  const InsertResult replaced = InsertFirmwareFile(result.flash, ffs_, {.replace = true});
  EXPECT_TRUE(replaced.replaced);
  // The temporary image lives until the end of this statement, which keeps the pointer from
  // VolumeNumbered valid while the files are counted. An unchanged count shows that the old copy
  // went when the new one came.
  EXPECT_EQ(VolumeNumbered(ReadFirmwareImage(replaced.flash), 2)->files.size(), dxe->files.size());
}

// One row of the text report, whose columns are separated by '|'. Columns 0, 1 and 3 give type,
// subtype and size, and column 5 gives the dashes and the name. The size stays text here and is
// read as hexadecimal by the test.
struct ReportRow {
  std::string type, subtype, size;
  size_t depth = 0;  // the dashes before the name
  std::string name;
};

// Rows keep the order of the report, which the test needs to find what lies below a given row. A
// file that cannot be opened gives no rows, and the test then fails at its first search.
std::vector<ReportRow> ReadReport(const std::filesystem::path& path) {
  std::vector<ReportRow> rows;
  std::ifstream report(path);
  for (std::string line; std::getline(report, line);) {
    std::vector<std::string> columns;
    std::stringstream stream(line);
    for (std::string column; std::getline(stream, column, '|');) {
      const size_t first = column.find_first_not_of(' ');
      const size_t last = column.find_last_not_of(' ');
      // A column of blanks has no first character to cut from, and substr would throw on npos, so
      // it becomes an empty string.
      columns.push_back(first == std::string::npos ? "" : column.substr(first, last - first + 1));
    }
    if (columns.size() < 6) {
      continue;
    }
    ReportRow row{columns[0], columns[1], columns[3], 0, ""};
    // With nothing but dashes, or nothing at all, the search gives npos, and the minimum turns
    // that into the column's length. For "-- ABC" the depth is 2 and the name starts at 3.
    row.depth = std::min(columns[5].find_first_not_of('-'), columns[5].size());
    const size_t name = columns[5].find_first_not_of(' ', row.depth);
    row.name = name == std::string::npos ? "" : columns[5].substr(name);
    // A name can itself contain the separator, as in "GUID | Zorvane", which was split into
    // columns 5 and 6. Joining them again gives the text the test compares.
    for (size_t extra = 6; extra < columns.size(); ++extra) {
      row.name += " | " + columns[extra];
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(OvmfFlashImageTest, UefiExtractFindsTheFileWithItsFourSections) {
  const InsertResult result = InsertFirmwareFile(ovmf_, ffs_, {});
  zorvane::test::ScratchDirectory folder;
  const auto image = folder.Path() / "inserted.fd";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tool opens it.
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(result.flash.data()),
             static_cast<std::streamsize>(result.flash.size()));
  // The command runs in the scratch folder, where the report is looked for afterwards. popen
  // passes on standard output only, so error output is redirected into it.
  const std::string command =
      "cd '" + folder.Path().string() + "' && UEFIExtract inserted.fd report 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string complaints;
  std::array<char, 256> buffer;
  // The output is read to its end before pclose, so the tool cannot block on a full pipe while
  // pclose waits for it. Lines longer than the buffer arrive in pieces and are joined.
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
    complaints += buffer.data();
  }
  // popen succeeds even if the tool is not installed, because it only starts a shell. The missing
  // command shows up here as a nonzero status.
  ASSERT_EQ(pclose(pipe), 0) << "UEFIExtract (Debian package uefitool-cli): " << complaints;
  EXPECT_EQ(complaints, "") << "UEFIExtract found faults in the image";

  const auto rows = ReadReport(folder.Path() / "inserted.fd.report.txt");
  // rfind with position 0 tries only the start of the name, so this tests for a prefix.
  const auto lzma = std::find_if(rows.begin(), rows.end(), [](const ReportRow& row) {
    return row.subtype == "GUID defined" && row.name.rfind("EE4E5898", 0) == 0;
  });
  ASSERT_NE(lzma, rows.end());
  // The search starts at the LZMA row, so a Zorvane file listed before it does not count.
  const auto file = std::find_if(lzma, rows.end(), [](const ReportRow& row) {
    return row.type == "File" && row.name == std::string(kZorvaneGuidText) + " | Zorvane";
  });
  ASSERT_NE(file, rows.end()) << "no row for the Zorvane file under the LZMA section";
  EXPECT_EQ(file->subtype, "DXE driver");
  EXPECT_GT(file->depth, lzma->depth);
  EXPECT_EQ(std::stoul(file->size, nullptr, 16), ffs_.size());
  std::vector<std::string> sections;
  // Rows one level below the file are its sections. The loop ends at the first row of any other
  // depth, whether that is the next file or something nested inside a section.
  for (auto row = file + 1; row != rows.end() && row->depth == file->depth + 1; ++row) {
    sections.push_back(row->subtype);
  }
  EXPECT_THAT(sections, ElementsAre("DXE dependency", "PE32 image", "UI", "Version"));
}

}  // namespace
}  // namespace zorvane::firmware
