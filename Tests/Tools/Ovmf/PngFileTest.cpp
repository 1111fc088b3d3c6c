/*
 * Converts small handmade PPM files to PNG and judges the outcome with libpng itself, so the
 * pixels are checked by a separate reader and not by the converter's own code. The fixture gives
 * each test a scratch directory and a helper that writes the input bytes into it. Input that is
 * missing or of another kind must end in a std::runtime_error.
 */
#include "Tools/Ovmf/PngFile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Tests/Support/ScratchFiles.h"

namespace zorvane::ovmf {
namespace {

class PngFileTest : public ::testing::Test {
 protected:
  test::ScratchDirectory scratch_;
  // Refers into scratch_, so it must stay declared after it: members are initialized in
  // declaration order.
  const std::filesystem::path& dir_ = scratch_.Path();
  std::filesystem::path Write(const char* name, const std::string& bytes) {
    const auto file = dir_ / name;
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

// The explicit lengths of 6 keep the zero bytes, at which a plain C string would end.
TEST_F(PngFileTest, KeepsEveryPixel) {
  // 2 x 2: red, green / blue, white.
  const auto ppm = Write("screen.ppm", std::string("P6\n2 2\n255\n") +
                                           std::string("\xFF\x00\x00\x00\xFF\x00", 6) +
                                           std::string("\x00\x00\xFF\xFF\xFF\xFF", 6));
  const auto png = dir_ / "screen.png";
  ConvertPpmToPng(ppm, png);

  png_image image{};
  // libpng's simplified API refuses an image whose version is not set before reading begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  image.format = PNG_FORMAT_RGB;
  EXPECT_EQ(image.width, 2u);
  EXPECT_EQ(image.height, 2u);
  // 2 x 2 pixels of three bytes; the row stride of 0 passed below means rows without padding.
  unsigned char pixels[12] = {};
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels, 0, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pixels), 12),
            std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
}

TEST_F(PngFileTest, RefusesWhatIsNotABinaryPpm) {
  const auto png = dir_ / "out.png";
  EXPECT_THROW(ConvertPpmToPng(dir_ / "absent.ppm", png), std::runtime_error);
  // Each file has one defect: ASCII samples (P3), 2 bytes where 4 x 4 pixels need 48, and a
  // maximum of 65535, which takes two bytes a sample, so that its six bytes are the right length
  // for one pixel.
  EXPECT_THROW(ConvertPpmToPng(Write("ascii.ppm", "P3\n1 1\n255\n0 0 0\n"), png), std::runtime_error);
  EXPECT_THROW(ConvertPpmToPng(Write("short.ppm", "P6\n4 4\n255\n\x01\x02"), png),
               std::runtime_error);
  EXPECT_THROW(ConvertPpmToPng(Write("deep.ppm", "P6\n1 1\n65535\n\x01\x02\x03\x04\x05\x06"), png),
               std::runtime_error);
}

}  // namespace
}  // namespace zorvane::ovmf
