/*
 * Loads a whole PPM into memory and writes it out through libpng, one row at a time. The input is
 * checked and read to its last pixel before the output is opened, so a bad PPM leaves an existing
 * PNG as it was. Problems found here and libpng's own errors both end in Fail.
 */
#include "Tools/Ovmf/PngFile.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvane::ovmf {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& problem) {
  throw std::runtime_error(file.string() + ": " + problem);
}

}  // namespace

void ConvertPpmToPng(const std::filesystem::path& ppm, const std::filesystem::path& png) {
  std::ifstream in(ppm, std::ios::binary);
  if (!in) {
    Fail(ppm, "cannot be read");
  }
  std::string magic;
  unsigned width = 0;
  unsigned height = 0;
  unsigned maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Exactly one byte is skipped: a pixel byte may itself have the value of a blank.
  in.get();  // the single blank after the header
  // Bounds the buffer below at 16384 * 16384 * 3 bytes, 768 MiB.
  constexpr unsigned kMaximumSide = 16384;
  if (!in || magic != "P6" || maximum != 255 || width == 0 || height == 0 ||
      width > kMaximumSide || height > kMaximumSide) {
    Fail(ppm, "is not an 8-bit binary PPM image");
  }
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  std::vector<unsigned char> pixels(row_bytes * height);
  if (!in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()))) {
    Fail(ppm, "ends before its last pixel");
  }

  std::unique_ptr<FILE, FileCloser> out(std::fopen(png.c_str(), "wb"));
  if (!out) {
    Fail(png, "cannot be written");
  }
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // A failed writer leaves info null too, so one test covers both allocations.
  png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&writer, nullptr);
    Fail(png, "out of memory");
  }
  // libpng reports errors by jumping back here, which runs no destructors: create no object that
  // needs one between this line and the last libpng call.
  if (setjmp(png_jmpbuf(writer)) != 0) {
    png_destroy_write_struct(&writer, &info);
    Fail(png, "libpng could not write it");
  }
  png_init_io(writer, out.get());
  png_set_IHDR(writer, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  for (unsigned row = 0; row < height; ++row) {
    png_write_row(writer, pixels.data() + row * row_bytes);
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
}

}  // namespace zorvane::ovmf
