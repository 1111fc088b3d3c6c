// The firmware images are PE32+ images a UEFI loader takes: x64, the right subsystem, base
// relocations (the firmware loads them wherever it finds memory), nothing imported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tests/Firmware/PeImage.h"

namespace zorvane::ovmf::test {
namespace {

struct ImageCase {
  std::string name;
  std::string path;
  uint16_t subsystem;
};

constexpr uint16_t kEfiApplication = 10;
constexpr uint16_t kEfiBootServiceDriver = 11;

// Every profile's driver (from the build's "<profile>=<path>,..." list) and the test loader.
std::vector<ImageCase> Images() {
  std::vector<ImageCase> images;
  const std::string list = ZORVANE_DRIVER_IMAGES;
  for (size_t start = 0; start < list.size();) {
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string entry = list.substr(start, end - start);
    const size_t equals = entry.find('=');
    std::string name = "Driver_" + entry.substr(0, equals);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    images.push_back({name, entry.substr(equals + 1), kEfiBootServiceDriver});
    start = end + 1;
  }
  images.push_back({"TestLoader", ZORVANE_IMAGE_LOADER, kEfiApplication});
  return images;
}

void PrintTo(const ImageCase& image, std::ostream* out) { *out << image.path; }

class ImageHeadersTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageHeadersTest, IsARelocatableX64EfiImageWithoutImports) {
  const ImageCase& image = GetParam();
  std::ifstream file(image.path, std::ios::binary);
  ASSERT_TRUE(file) << image.path;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  const PeHeaders headers = ReadPeHeaders(bytes);
  ASSERT_TRUE(headers.error.empty()) << image.path << ": " << headers.error;
  EXPECT_EQ(headers.optional_magic, kPe32PlusMagic);
  EXPECT_EQ(headers.machine, kMachineX64);
  EXPECT_EQ(headers.subsystem, image.subsystem);
  EXPECT_NE(headers.entry_point, 0u);
  EXPECT_GT(headers.base_relocation_size, 0u) << "the image carries base relocations";
  EXPECT_GT(headers.base_relocation_blocks, 0u);
  EXPECT_FALSE(headers.relocations_stripped);
  EXPECT_EQ(headers.import_size, 0u) << "the image imports nothing";
  ::testing::Test::RecordProperty("image_bytes", std::to_string(bytes.size()));
  std::printf("%s: %zu bytes\n", image.path.c_str(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Images, ImageHeadersTest, ::testing::ValuesIn(Images()),
                         [](const auto& info) { return info.param.name; });

// A header reader that accepts anything would pass the test above: it must refuse what is not
// a PE32+ image.
TEST(PeHeadersTest, RefusesWhatIsNotAPe32PlusImage) {
  EXPECT_FALSE(ReadPeHeaders({}).error.empty());
  std::vector<uint8_t> dos_only(64, 0);
  dos_only[0] = 'M';
  dos_only[1] = 'Z';
  dos_only[0x3C] = 0xF0;  // e_lfanew beyond the end
  EXPECT_FALSE(ReadPeHeaders(dos_only).error.empty());
}

}  // namespace
}  // namespace zorvane::ovmf::test
