// EFI_SHELL_PARAMETERS_PROTOCOL (UEFI Shell Specification 2.2, section 2.3): the command line
// the UEFI shell installs on the image handle of every application it starts. Only shell
// applications (Application/) use it.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

constexpr EFI_GUID EFI_SHELL_PARAMETERS_PROTOCOL_GUID = {
    0x752F3136, 0x4E16, 0x4FDC, {0xA2, 0x2A, 0xE5, 0xF4, 0x68, 0x12, 0xF4, 0xCA}};

// An open file of the shell (its own handle type, opaque to applications).
typedef void* SHELL_FILE_HANDLE;

struct EFI_SHELL_PARAMETERS_PROTOCOL {
  CHAR16** Argv;  // Argv[0] is the application's own name as typed
  UINTN Argc;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE StdErr;
};
static_assert(offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, Argc) == 8);
static_assert(offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, StdIn) == 16);
static_assert(offsetof(EFI_SHELL_PARAMETERS_PROTOCOL, StdErr) == 32);
static_assert(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL) == 40);
