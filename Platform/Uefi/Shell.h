// EFI_SHELL_PROTOCOL (UEFI Shell Specification 2.2, section 2.2): the services of the running
// UEFI shell. Applications use its file functions, which take the shell's own names (a mapping
// such as "fs0:", paths relative to the current directory). Entries no application here calls
// keep a generic type, so the table layout stays exact.
#pragma once

#include "Platform/Uefi/ShellParameters.h"
#include "Platform/Uefi/SystemTable.h"

constexpr EFI_GUID EFI_SHELL_PROTOCOL_GUID = {
    0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}};

// Open modes (UEFI 2.10, section 13.5, EFI_FILE_PROTOCOL.Open), which the shell's file
// functions share.
constexpr UINT64 EFI_FILE_MODE_READ = 0x0000000000000001ULL;
constexpr UINT64 EFI_FILE_MODE_WRITE = 0x0000000000000002ULL;
constexpr UINT64 EFI_FILE_MODE_CREATE = 0x8000000000000000ULL;

typedef EFI_STATUS(EFIAPI* EFI_SHELL_OPEN_FILE_BY_NAME)(const CHAR16* FileName,
                                                       SHELL_FILE_HANDLE* FileHandle,
                                                       UINT64 OpenMode);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_CLOSE_FILE)(SHELL_FILE_HANDLE FileHandle);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_WRITE_FILE)(SHELL_FILE_HANDLE FileHandle, UINTN* BufferSize,
                                                void* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_SHELL_DELETE_FILE_BY_NAME)(const CHAR16* FileName);

struct EFI_SHELL_PROTOCOL {
  EFI_UNUSED_SERVICE Execute;
  EFI_UNUSED_SERVICE GetEnv;
  EFI_UNUSED_SERVICE SetEnv;
  EFI_UNUSED_SERVICE GetAlias;
  EFI_UNUSED_SERVICE SetAlias;
  EFI_UNUSED_SERVICE GetHelpText;
  EFI_UNUSED_SERVICE GetDevicePathFromMap;
  EFI_UNUSED_SERVICE GetMapFromDevicePath;
  EFI_UNUSED_SERVICE GetDevicePathFromFilePath;
  EFI_UNUSED_SERVICE GetFilePathFromDevicePath;
  EFI_UNUSED_SERVICE SetMap;
  EFI_UNUSED_SERVICE GetCurDir;
  EFI_UNUSED_SERVICE SetCurDir;
  EFI_UNUSED_SERVICE OpenFileList;
  EFI_UNUSED_SERVICE FreeFileList;
  EFI_UNUSED_SERVICE RemoveDupInFileList;
  EFI_UNUSED_SERVICE BatchIsActive;
  EFI_UNUSED_SERVICE IsRootShell;
  EFI_UNUSED_SERVICE EnablePageBreak;
  EFI_UNUSED_SERVICE DisablePageBreak;
  EFI_UNUSED_SERVICE GetPageBreak;
  EFI_UNUSED_SERVICE GetDeviceName;
  EFI_UNUSED_SERVICE GetFileInfo;
  EFI_UNUSED_SERVICE SetFileInfo;
  EFI_SHELL_OPEN_FILE_BY_NAME OpenFileByName;
  EFI_SHELL_CLOSE_FILE CloseFile;
  EFI_UNUSED_SERVICE CreateFile;
  EFI_UNUSED_SERVICE ReadFile;
  EFI_SHELL_WRITE_FILE WriteFile;
  EFI_UNUSED_SERVICE DeleteFile;
  EFI_SHELL_DELETE_FILE_BY_NAME DeleteFileByName;
  EFI_UNUSED_SERVICE GetFilePosition;
  EFI_UNUSED_SERVICE SetFilePosition;
  EFI_UNUSED_SERVICE FlushFile;
  EFI_UNUSED_SERVICE FindFiles;
  EFI_UNUSED_SERVICE FindFilesInDir;
  EFI_UNUSED_SERVICE GetFileSize;
  EFI_UNUSED_SERVICE OpenRoot;
  EFI_UNUSED_SERVICE OpenRootByHandle;
  EFI_EVENT ExecutionBreak;
  UINT32 MajorVersion;
  UINT32 MinorVersion;
  // Shell 2.1 and later.
  EFI_UNUSED_SERVICE RegisterGuidName;
  EFI_UNUSED_SERVICE GetGuidName;
  EFI_UNUSED_SERVICE GetGuidFromName;
  EFI_UNUSED_SERVICE GetEnvEx;
};
static_assert(offsetof(EFI_SHELL_PROTOCOL, OpenFileByName) == 192);
static_assert(offsetof(EFI_SHELL_PROTOCOL, CloseFile) == 200);
static_assert(offsetof(EFI_SHELL_PROTOCOL, WriteFile) == 224);
static_assert(offsetof(EFI_SHELL_PROTOCOL, DeleteFileByName) == 240);
static_assert(offsetof(EFI_SHELL_PROTOCOL, ExecutionBreak) == 312);
static_assert(offsetof(EFI_SHELL_PROTOCOL, MajorVersion) == 320);
static_assert(sizeof(EFI_SHELL_PROTOCOL) == 360);
