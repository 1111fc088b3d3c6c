// The memory routines clang may call on its own for copies and fills of aggregates; a
// freestanding image has no C library to provide them.
#include <stddef.h>

extern "C" {

void* memcpy(void* Destination, const void* Source, size_t Length) {
  auto* To = static_cast<unsigned char*>(Destination);
  const auto* From = static_cast<const unsigned char*>(Source);
  for (size_t Index = 0; Index < Length; ++Index) {
    To[Index] = From[Index];
  }
  return Destination;
}

void* memmove(void* Destination, const void* Source, size_t Length) {
  auto* To = static_cast<unsigned char*>(Destination);
  const auto* From = static_cast<const unsigned char*>(Source);
  if (To < From) {
    for (size_t Index = 0; Index < Length; ++Index) {
      To[Index] = From[Index];
    }
  } else {
    for (size_t Index = Length; Index > 0; --Index) {
      To[Index - 1] = From[Index - 1];
    }
  }
  return Destination;
}

void* memset(void* Buffer, int Value, size_t Length) {
  auto* Bytes = static_cast<unsigned char*>(Buffer);
  for (size_t Index = 0; Index < Length; ++Index) {
    Bytes[Index] = static_cast<unsigned char>(Value);
  }
  return Buffer;
}

int memcmp(const void* A, const void* B, size_t Length) {
  const auto* Left = static_cast<const unsigned char*>(A);
  const auto* Right = static_cast<const unsigned char*>(B);
  for (size_t Index = 0; Index < Length; ++Index) {
    if (Left[Index] != Right[Index]) {
      return Left[Index] < Right[Index] ? -1 : 1;
    }
  }
  return 0;
}

}  // extern "C"
