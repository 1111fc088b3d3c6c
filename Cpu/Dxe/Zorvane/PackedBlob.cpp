#include "Cpu/Dxe/Zorvane/PackedBlob.h"

// The packed bytes are the image's own constants, checked at compile time (BlobUnpacks), so the
// walk trusts them. Bytes are copied one at a time and front to back: a copy that overlaps its
// own output repeats what it has just written, as the packing intends.
void UnpackBlob(const UINT8* Packed, UINT8* Output, UINTN OutputSize) {
  UINT8* const End = Output + OutputSize;
  while (Output < End) {
    const UINT8 Token = *Packed++;
    if (Token >= PACKED_MATCH) {
      const UINT8* From = Output - *Packed++ - 1;
      for (UINTN Count = Token - PACKED_MATCH + PACKED_MATCH_MINIMUM; Count > 0; --Count) {
        *Output++ = *From++;
      }
    } else {
      for (UINTN Count = (Token & (PACKED_RUN_MAXIMUM - 1)) + 1; Count > 0; --Count) {
        *Output++ = *Packed++;
        if (Token >= PACKED_WIDE_RUN) {
          *Output++ = 0;
        }
      }
    }
  }
}
