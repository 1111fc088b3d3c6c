#include "Cpu/Dxe/Zorvane/PackedBlob.h"

// The packed bytes are the image's own constants, checked at compile time (BlobUnpacks), so the
// walk trusts them. A literal run and a copy are the same loop over a source: the packed bytes
// themselves, or the output some bytes back. Bytes are copied one at a time and front to back, so
// a copy that overlaps its own output repeats what it has just written, as the packing intends.
void UnpackBlob(const UINT8* Packed, UINT8* Output, UINTN OutputSize) {
  UINT8* const End = Output + OutputSize;
  while (Output < End) {
    const UINTN Token = *Packed++;
    const UINT8* From = Packed;
    UINTN Count = (Token & (PACKED_RUN_MAXIMUM - 1)) + 1;
    bool Wide = false;
    if (Token >= PACKED_MATCH) {
      From = Output - ((Token & PACKED_MATCH_FAR) << 2 | *Packed++) - 1;
      Count += PACKED_MATCH_MINIMUM - 1;
    } else {
      Packed += Count;
      Wide = Token >= PACKED_WIDE_RUN;
    }
    do {
      *Output++ = *From++;
      if (Wide) {
        *Output++ = 0;
      }
    } while (--Count != 0);
  }
}
