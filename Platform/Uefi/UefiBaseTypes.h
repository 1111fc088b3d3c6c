// Base types of the UEFI calling convention (UEFI 2.10, section 2.3.1, "Data Types").
// Written for x64 only: UINTN is 64 bits, `long` is not used because it is 32 bits under the
// EFI ABI and 64 bits on the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int64_t INTN;
typedef uint64_t UINTN;
typedef char CHAR8;
typedef char16_t CHAR16;

static_assert(sizeof(UINTN) == 8 && sizeof(void*) == 8, "Zorvane is built for x64 only");
static_assert(sizeof(CHAR16) == 2, "UCS-2 characters are 16 bits");

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

// Every firmware table entry uses the Microsoft x64 calling convention, in the firmware image
// (where it is the default) and in the host build (where the simulator fills the same tables).
#define EFIAPI __attribute__((ms_abi))

typedef void* EFI_HANDLE;
typedef void* EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

// EFI_GUID: 32-bit, 16-bit and 16-bit little-endian fields, then 8 bytes (UEFI 2.10, appendix A).
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);
static_assert(offsetof(EFI_GUID, Data2) == 4 && offsetof(EFI_GUID, Data3) == 6 &&
              offsetof(EFI_GUID, Data4) == 8);

// Whether the 16 bytes at Bytes, a GUID stored in firmware data at any alignment, are Guid: both
// taken as two 64-bit words, copied bytewise (defined at any alignment), so that the comparison
// is two loads and two compares, with no string instruction and its three registers.
[[nodiscard]] inline bool GuidStoredAt(const void* Bytes, const EFI_GUID& Guid) {
  UINT64 Stored[2];
  UINT64 Wanted[2];
  __builtin_memcpy(Stored, Bytes, sizeof Stored);
  __builtin_memcpy(Wanted, &Guid, sizeof Wanted);
  return ((Stored[0] ^ Wanted[0]) | (Stored[1] ^ Wanted[1])) == 0;
}
static_assert(sizeof(UINT64[2]) == sizeof(EFI_GUID));

// The same for two GUIDs, at build time field by field.
[[nodiscard]] constexpr bool GuidsEqual(const EFI_GUID& A, const EFI_GUID& B) {
  if (!__builtin_is_constant_evaluated()) {
    return GuidStoredAt(&A, B);
  }
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) {
    return false;
  }
  for (UINTN Index = 0; Index < 8; ++Index) {
    if (A.Data4[Index] != B.Data4[Index]) {
      return false;
    }
  }
  return true;
}

typedef UINT16 EFI_STRING_ID;
typedef UINT16 EFI_FORM_ID;
typedef UINT16 EFI_QUESTION_ID;
typedef UINT16 EFI_DEFAULT_ID;
typedef CHAR16* EFI_STRING;
typedef void* EFI_HII_HANDLE;

// Memory types used with AllocatePool (UEFI 2.10, section 7.2, EFI_MEMORY_TYPE).
enum EFI_MEMORY_TYPE : UINT32 {
  EfiReservedMemoryType = 0,
  EfiLoaderCode = 1,
  EfiLoaderData = 2,
  EfiBootServicesCode = 3,
  EfiBootServicesData = 4,
  EfiRuntimeServicesCode = 5,
  EfiRuntimeServicesData = 6,
};
static_assert(sizeof(EFI_MEMORY_TYPE) == 4);
