// The data of an LZMA GUID-defined section: the LZMA "alone" format, a 13-byte header (the
// properties byte lc/lp/pb, the dictionary size, the 64-bit uncompressed size) and the stream.
// Firmware decompressors size their output from the header's uncompressed size, so it always
// holds the real size here. Coded with Debian's liblzma.
#pragma once

#include <cstdint>
#include <string>

#include "Tools/FirmwareVolume/ByteSpan.h"

namespace zorvane::firmware {

struct [[gnu::packed]] LzmaAloneHeader {
  uint8_t Properties;  // (pb * 5 + lp) * 9 + lc
  uint32_t DictionarySize;
  uint64_t UncompressedSize;
};
static_assert(sizeof(LzmaAloneHeader) == 13);

// Decodes `data`; refuses a header without a size, a size above `max_size`, and a stream that
// does not decode to exactly that size. `what` names the section in the error.
[[nodiscard]] Bytes DecodeLzmaAlone(ByteView data, uint64_t max_size, const std::string& what);

// Encodes `plain` with the properties and dictionary size of `like` (the header of the data it
// replaces), and writes the real uncompressed size into the header.
[[nodiscard]] Bytes EncodeLzmaAlone(ByteView plain, const LzmaAloneHeader& like);

}  // namespace zorvane::firmware
