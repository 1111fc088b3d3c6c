// Names of the status codes (UEFI 2.10, appendix D) as "%r" prints them. The names sit in one
// string each for errors and warnings, indexed by code, so the image carries no pointer table.
#include "Platform/Debug/DebugFormat.h"

namespace {

// Error codes 1 to 35 (with the top bit set); 29 and 30 are not assigned.
constexpr CHAR8 ErrorNames[] =
    "Load Error\0"
    "Invalid Parameter\0"
    "Unsupported\0"
    "Bad Buffer Size\0"
    "Buffer Too Small\0"
    "Not Ready\0"
    "Device Error\0"
    "Write Protected\0"
    "Out of Resources\0"
    "Volume Corrupt\0"
    "Volume Full\0"
    "No Media\0"
    "Media Changed\0"
    "Not Found\0"
    "Access Denied\0"
    "No Response\0"
    "No Mapping\0"
    "Time Out\0"
    "Not Started\0"
    "Already Started\0"
    "Aborted\0"
    "ICMP Error\0"
    "TFTP Error\0"
    "Protocol Error\0"
    "Incompatible Version\0"
    "Security Violation\0"
    "CRC Error\0"
    "End of Media\0"
    "\0"
    "\0"
    "End of File\0"
    "Invalid Language\0"
    "Compromised Data\0"
    "IP Address Conflict\0"
    "HTTP Error\0";
constexpr UINTN ErrorNameCount = 35;

// Warning codes 1 to 7.
constexpr CHAR8 WarningNames[] =
    "Warning Unknown Glyph\0"
    "Warning Delete Failure\0"
    "Warning Write Failure\0"
    "Warning Buffer Too Small\0"
    "Warning Stale Data\0"
    "Warning File System\0"
    "Warning Reset Required\0";
constexpr UINTN WarningNameCount = 7;

constexpr CHAR8 SuccessName[] = "Success";

// The Index-th (from 1) of Count NUL-separated names, or null when it is empty or beyond Count.
[[nodiscard]] constexpr const CHAR8* NthName(const CHAR8* Names, UINTN Count, UINTN Index) {
  if (Index == 0 || Index > Count) {
    return nullptr;
  }
  const CHAR8* Name = Names;
  for (UINTN Skipped = 1; Skipped < Index; ++Skipped) {
    while (*Name != '\0') {
      ++Name;
    }
    ++Name;
  }
  return *Name != '\0' ? Name : nullptr;
}

[[nodiscard]] constexpr UINTN NameCount(const CHAR8* Names, UINTN Size) {
  UINTN Count = 0;
  for (UINTN Index = 0; Index + 1 < Size; ++Index) {
    Count += Names[Index] == '\0' ? 1 : 0;
  }
  return Count;
}
static_assert(NameCount(ErrorNames, sizeof(ErrorNames)) == ErrorNameCount);
static_assert(NameCount(WarningNames, sizeof(WarningNames)) == WarningNameCount);

}  // namespace

const CHAR8* EfiStatusName(EFI_STATUS Status) {
  if (Status == EFI_SUCCESS) {
    return SuccessName;
  }
  if (EFI_ERROR(Status)) {
    return NthName(ErrorNames, ErrorNameCount, Status & ~EFI_ERROR_BIT);
  }
  return NthName(WarningNames, WarningNameCount, Status);
}
