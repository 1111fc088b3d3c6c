// Adding a firmware file to a volume of a flash image, also to a volume nested inside an
// LZMA-compressed section: the volume takes the file in its free space, and every enclosing
// section, file and compressed stream is rebuilt with its sizes and checksums. The image keeps
// its size and every byte outside the top-level volume that was rebuilt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Tools/FirmwareVolume/ByteSpan.h"

namespace zorvane::firmware {

struct InsertOptions {
  // The volume's number in `zorvane firmware list`; without it, the volume that holds the DXE
  // drivers (the one with the DXE core, else the one with the most DRIVER files).
  std::optional<unsigned> volume_index{};
  // A file with the same GUID already in the volume is refused, unless this swaps it.
  bool replace = false;
};

struct InsertResult {
  Bytes flash;                // the new image, as long as the old one
  unsigned volume_index = 0;  // where the file went
  std::string volume_where;
  uint64_t file_offset = 0;  // from that volume's start
  bool replaced = false;     // a file of the same GUID was taken out
};

// Throws FirmwareFormatError (the message says which volume, file or field, and for a full
// volume how many bytes are missing) and then produces nothing.
[[nodiscard]] InsertResult InsertFirmwareFile(ByteView flash, ByteView ffs,
                                              const InsertOptions& options);

// The same on files: reads `flash` and `ffs`, writes `out` under a temporary name in its folder
// and renames it only when it is complete; on an error no `out` is left behind (an existing one
// is not touched).
InsertResult InsertFirmwareFileIntoImage(const std::filesystem::path& flash,
                                         const std::filesystem::path& ffs,
                                         const std::filesystem::path& out,
                                         const InsertOptions& options);

// A whole file's bytes; throws FirmwareFormatError naming the file when it cannot be read.
[[nodiscard]] Bytes ReadWholeFile(const std::filesystem::path& path);

}  // namespace zorvane::firmware
