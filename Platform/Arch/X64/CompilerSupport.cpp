// The memory routines the compiler may call on its own in a freestanding build (for structure
// copies, zero-initialised arrays and loops it recognises). Firmware image only: the host build
// has its C library. Written with string instructions (Intel SDM volume 2, MOVS/STOS with REP,
// CMPS with REPE), so that the compiler cannot turn their bodies back into calls to themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

// An overlapping copy to a higher address runs backwards (direction flag set), from the last
// byte; the UEFI calling convention requires the flag clear again on return. The destination's
// distance above the source, taken unsigned, is below Length exactly when the destination starts
// inside the source after its first byte: the one case where a forward copy would overwrite
// bytes before they are read. (An empty copy never takes the backward way.)
void* memmove(void* Destination, const void* Source, size_t Length) {
  auto* To = static_cast<unsigned char*>(Destination);
  const auto* From = static_cast<const unsigned char*>(Source);
  if (reinterpret_cast<uintptr_t>(To) - reinterpret_cast<uintptr_t>(From) >= Length) {
    __asm__ volatile("rep movsb" : "+D"(To), "+S"(From), "+c"(Length) : : "memory");
  } else {
    To += Length - 1;
    From += Length - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(To), "+S"(From), "+c"(Length) : : "memory");
  }
  return Destination;
}

// A copy between regions that do not overlap is a move like any other: memcpy hands its
// arguments on, so the image carries one copy loop.
void* memcpy(void* Destination, const void* Source, size_t Length) {
  return memmove(Destination, Source, Length);
}

void* memset(void* Buffer, int Value, size_t Length) {
  void* To = Buffer;
  __asm__ volatile("rep stosb" : "+D"(To), "+c"(Length) : "a"(Value) : "memory");
  return Buffer;
}

// REPE CMPSB stops behind the first pair that differs, or behind the last pair when every pair is
// equal: the pair just before both pointers, the last one compared, then orders the regions as
// unsigned bytes.
int memcmp(const void* A, const void* B, size_t Length) {
  if (Length == 0) {
    return 0;
  }
  const auto* Left = static_cast<const unsigned char*>(A);
  const auto* Right = static_cast<const unsigned char*>(B);
  __asm__ volatile("repe cmpsb" : "+S"(Left), "+D"(Right), "+c"(Length) : : "memory", "cc");
  return Left[-1] - Right[-1];
}

}  // extern "C"
