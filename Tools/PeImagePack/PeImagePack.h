// Packs the headers of a PE32+ image as the linker leaves them: the DOS stub program goes (a
// UEFI loader reads only e_magic and e_lfanew of the DOS header), the data directory table ends
// at its last used entry, a last section that is memory only (the zeroed globals) is folded into
// the one before it, and the section contents move down in the file by what the headers lost
// (Microsoft's PE format, sections 2 to 4). Section addresses in memory, the entry point and
// everything the directories point at stay where they are, so the code is not touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::peimage {

struct PackResult {
  std::string error;  // empty on success; the image is then packed in place
  uint32_t headers_before = 0;
  uint32_t headers_after = 0;
};

// Refuses (with the image unchanged) whatever is not a well-formed PE32+ image: offsets and
// sizes are checked against the file before anything is moved.
[[nodiscard]] PackResult PackPeImage(std::vector<uint8_t>& image);

}  // namespace zorvane::peimage
