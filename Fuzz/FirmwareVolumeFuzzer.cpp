// The firmware-volume reader of `zorvane firmware` on a flash image of the fuzzer's bytes: the
// image is read or refused with the reader's own error (any other exception escapes and is a
// finding), every top-level volume and its files lie inside the bytes, both listings print, and
// on a small image an insert of a driver file is refused with the reader's error or gives an
// image of the same size, the same outside the top-level volume it rebuilt, that reads back with
// the file in the volume it names.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Fuzz/Support/Finding.h"
#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"
#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/FirmwareFormatError.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"
#include "Tools/FirmwareVolume/FirmwareImageListing.h"
#include "Tools/FirmwareVolume/ZorvaneDriverFile.h"

namespace {

using namespace zorvane::firmware;
using zorvane::fuzz::Finding;

// Below the reader's defaults, so that every input stays quick; OVMF's decoded DXE volume
// (13.5 MB) still fits.
constexpr FirmwareReadLimits kLimits{
    .max_depth = 6, .max_decoded_section = 16u << 20, .max_decoded_total = 32u << 20};
// An insert encodes every enclosing LZMA stream again: only on images this small, so that one
// input never takes seconds.
constexpr size_t kLargestImageForInsert = 64 * 1024;

void CheckInside(const FirmwareVolume& volume, uint64_t image_size) {
  if (volume.offset > image_size || volume.length > image_size - volume.offset ||
      volume.free_offset > volume.length) {
    Finding("a volume lies outside the image");
  }
  for (const FirmwareFile& file : volume.files) {
    if (file.offset < volume.offset || file.offset - volume.offset > volume.length ||
        file.size > volume.length - (file.offset - volume.offset)) {
      Finding("a file lies outside its volume");
    }
  }
}

const Bytes& DriverFile() {
  static const Bytes image(40, 0x4D);
  static const Bytes file = BuildDriverFile(
      {.dependency_expression = BuildDependencyExpression({}), .image = image, .version = "0"});
  return file;
}

bool VolumeHoldsTheDriver(const FirmwareImage& image, unsigned index) {
  bool found = false;
  ForEachVolume(image.volumes, [&](const FirmwareVolume& volume) {
    if (volume.index != index) {
      return;
    }
    for (const FirmwareFile& file : volume.files) {
      found = found || (!file.deleted && GuidsEqual(file.name, kZorvaneFileGuid));
    }
  });
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView flash(data, size);
  FirmwareImage image;
  try {
    image = ReadFirmwareImage(flash, kLimits);
  } catch (const FirmwareFormatError&) {
    return 0;
  }
  for (const FirmwareVolume& volume : image.volumes) {
    CheckInside(volume, size);
  }
  (void)FirmwareImageText(image);
  (void)FirmwareImageJson(image).dump();

  if (size > kLargestImageForInsert) {
    return 0;
  }
  InsertResult inserted;
  try {
    inserted = InsertFirmwareFile(flash, DriverFile(), {});
  } catch (const FirmwareFormatError&) {
    return 0;
  }
  if (inserted.flash.size() != size) {
    Finding("an insert changed the image's size");
  }
  // Volumes are numbered in pre-order: the rebuilt top-level volume is the last one numbered at
  // or before the volume the file went into; every byte outside it stays.
  const FirmwareVolume* top = &image.volumes.front();
  for (const FirmwareVolume& volume : image.volumes) {
    top = volume.index <= inserted.volume_index ? &volume : top;
  }
  const uint64_t top_end = top->offset + top->length;
  if (std::memcmp(inserted.flash.data(), data, top->offset) != 0 ||
      std::memcmp(inserted.flash.data() + top_end, data + top_end, size - top_end) != 0) {
    Finding("an insert changed bytes outside the volume it rebuilt");
  }
  FirmwareImage again;
  try {
    again = ReadFirmwareImage(inserted.flash, kLimits);
  } catch (const FirmwareFormatError& error) {
    Finding((std::string("the image an insert made does not read back: ") + error.what()).c_str());
  }
  if (!VolumeHoldsTheDriver(again, inserted.volume_index)) {
    Finding("the volume an insert names does not hold the file");
  }
  return 0;
}
