// The firmware images are PE32+ images a UEFI loader takes: x64, the right subsystem, loadable
// wherever the firmware finds memory (base relocations, or no absolute address that would need
// one), nothing imported.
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
  EXPECT_FALSE(headers.relocations_stripped);
  if (headers.base_relocation_size != 0) {
    EXPECT_GT(headers.base_relocation_blocks, 0u);
  } else {
    // Without relocations the code must reach everything relative to itself.
    const std::vector<size_t> absolute = FindAbsoluteAddresses(bytes, headers);
    EXPECT_TRUE(absolute.empty()) << image.path << ": no base relocations, but an address of the "
                                  << "image as linked at file offset " << absolute.front();
  }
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

// The search for absolute addresses finds one placed anywhere behind the headers.
TEST(PeHeadersTest, FindsAnAbsoluteAddressOfTheImage) {
  PeHeaders headers;
  headers.image_base = 0x140000000;
  headers.image_size = 0x3000;
  headers.headers_size = 0x20;
  std::vector<uint8_t> bytes(0x60, 0);
  const uint64_t address = 0x140001234;
  for (int index = 0; index < 8; ++index) {
    bytes[0x33 + index] = static_cast<uint8_t>(address >> (8 * index));
  }
  EXPECT_EQ(FindAbsoluteAddresses(bytes, headers), std::vector<size_t>{0x33});
  bytes[0x37] = 0x02;  // 0x240001234: outside the image
  EXPECT_TRUE(FindAbsoluteAddresses(bytes, headers).empty());
}

}  // namespace
}  // namespace zorvane::ovmf::test
