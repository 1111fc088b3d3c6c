// EFI_STATUS and the status codes the driver names (UEFI 2.10, appendix D).
// EFI_STATUS stays an open integer: firmware may return codes that are not listed here, and they
// are passed on or reported unchanged.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

typedef UINTN EFI_STATUS;
typedef UINTN RETURN_STATUS;

constexpr UINTN EFI_ERROR_BIT = 0x8000000000000000ULL;

constexpr EFI_STATUS EfiErrorCode(UINTN Code) { return EFI_ERROR_BIT | Code; }

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EfiErrorCode(1);
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EfiErrorCode(2);
constexpr EFI_STATUS EFI_UNSUPPORTED = EfiErrorCode(3);
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EfiErrorCode(4);
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EfiErrorCode(5);
constexpr EFI_STATUS EFI_NOT_READY = EfiErrorCode(6);
constexpr EFI_STATUS EFI_DEVICE_ERROR = EfiErrorCode(7);
constexpr EFI_STATUS EFI_WRITE_PROTECTED = EfiErrorCode(8);
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EfiErrorCode(9);
constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EfiErrorCode(10);
constexpr EFI_STATUS EFI_VOLUME_FULL = EfiErrorCode(11);
constexpr EFI_STATUS EFI_NO_MEDIA = EfiErrorCode(12);
constexpr EFI_STATUS EFI_MEDIA_CHANGED = EfiErrorCode(13);
constexpr EFI_STATUS EFI_NOT_FOUND = EfiErrorCode(14);
constexpr EFI_STATUS EFI_ACCESS_DENIED = EfiErrorCode(15);
constexpr EFI_STATUS EFI_NO_RESPONSE = EfiErrorCode(16);
constexpr EFI_STATUS EFI_NO_MAPPING = EfiErrorCode(17);
constexpr EFI_STATUS EFI_TIMEOUT = EfiErrorCode(18);
constexpr EFI_STATUS EFI_NOT_STARTED = EfiErrorCode(19);
constexpr EFI_STATUS EFI_ALREADY_STARTED = EfiErrorCode(20);
constexpr EFI_STATUS EFI_ABORTED = EfiErrorCode(21);
constexpr EFI_STATUS EFI_PROTOCOL_ERROR = EfiErrorCode(24);
constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = EfiErrorCode(25);
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EfiErrorCode(26);
constexpr EFI_STATUS EFI_CRC_ERROR = EfiErrorCode(27);
constexpr EFI_STATUS EFI_END_OF_MEDIA = EfiErrorCode(28);
constexpr EFI_STATUS EFI_END_OF_FILE = EfiErrorCode(31);
constexpr EFI_STATUS EFI_INVALID_LANGUAGE = EfiErrorCode(32);
constexpr EFI_STATUS EFI_COMPROMISED_DATA = EfiErrorCode(33);

// An error has the top bit set and tests as negative when read as INTN.
[[nodiscard]] constexpr bool EFI_ERROR(EFI_STATUS Status) { return static_cast<INTN>(Status) < 0; }
