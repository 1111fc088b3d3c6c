// zorvane-pe-pack IMAGE.efi: packs the image's headers in place (PeImagePack.h says how).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "Tools/PeImagePack/PeImagePack.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvane-pe-pack IMAGE.efi\n");
    return 1;
  }
  std::vector<uint8_t> image;
  {
    // The inner scope closes this stream before the same path is opened again for writing.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
      return 1;
    }
    // An empty file gives an empty vector, which PackPeImage refuses for lacking a DOS header.
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  const zorvane::peimage::PackResult result = zorvane::peimage::PackPeImage(image);
  // A refusal returns before the output stream exists; opening that stream with trunc would
  // already have emptied the file on disk.
  if (!result.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], result.error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
