// HII support library: opcode buffers and the IFR opcode builders, package list registration,
// and the replacement of the section between two labels of a registered form.
//
// Every working buffer is boot-services pool memory (Platform/Pool.h); every operation releases
// what it allocated except what it hands back to its caller. Caller errors are reported by debug
// assertions (Platform/Debug/Debug.h).
#pragma once

#include "Platform/Uefi/HiiIfr.h"
#include "Platform/Uefi/UefiStatus.h"

// A growable run of IFR opcodes, opaque outside this library. Its first opcode is the anchor
// that UpdateFormSection looks for in the form.
struct OpCodeBuffer;
using OpCodeHandle = OpCodeBuffer*;

// Every handle starts with room for this many bytes, and every enlargement adds as much again
// beyond the requested size.
constexpr UINTN OPCODE_BUFFER_GROWTH = 512;

// A new empty handle with room for OPCODE_BUFFER_GROWTH bytes, or null when memory is short.
[[nodiscard]] OpCodeHandle NewOpCodeBuffer();

// Releases the handle's opcode bytes and then the handle itself.
void FreeOpCodeBuffer(OpCodeHandle Handle);

// Appends an EFI_IFR_GUID opcode of OpCodeSize bytes (at least sizeof (EFI_IFR_GUID), at most
// 127) carrying Guid. Bytes 18 onward are copied from GuidTemplate + 18 when a template is given;
// otherwise they are left for the caller to write through the returned pointer.
//
// The returned pointer (null when nothing was appended) is valid only until the next append to
// the same handle, which may move the buffer.
UINT8* AppendGuidOpCode(OpCodeHandle Handle, const EFI_GUID* Guid, const UINT8* GuidTemplate,
                        UINTN OpCodeSize);

// Appends the 8-byte EFI_IFR_TEXT statement. The returned pointer has the same lifetime rule.
UINT8* AppendTextOpCode(OpCodeHandle Handle, EFI_STRING_ID Prompt, EFI_STRING_ID Help,
                        EFI_STRING_ID TextTwo);

// Joins package blobs into one package list under PackageListGuid and adds it to the HII
// database with DeviceHandle (may be null) as its driver handle. The variable part is a list of
// blob addresses (const UINT8*) closed by a null address; each blob is a 4-byte little-endian
// length counting itself, followed by complete HII packages, at any alignment.
// Gives the new list's handle, or null when nothing was registered.
//
// The blob addresses are gathered into a null-terminated array here, at the call, rather than
// walked as C varargs: the firmware image then carries one plain loop over the array.
[[nodiscard]] EFI_HII_HANDLE RegisterPackageArray(const EFI_GUID* PackageListGuid,
                                                  EFI_HANDLE DeviceHandle,
                                                  const UINT8* const* Blobs);

template <typename... Blob>
[[nodiscard]] EFI_HII_HANDLE RegisterPackages(const EFI_GUID* PackageListGuid,
                                              EFI_HANDLE DeviceHandle, Blob... Blobs) {
  const UINT8* const Gathered[] = {static_cast<const UINT8*>(Blobs)..., nullptr};
  return RegisterPackageArray(PackageListGuid, DeviceHandle, Gathered);
}

// Adds the complete package list List (header and end package included) to the HII database with
// DeviceHandle (may be null) as its driver handle; the database keeps its own copy. Gives the new
// list's handle, or null when nothing was registered.
[[nodiscard]] EFI_HII_HANDLE RegisterPackageList(const UINT8* List, EFI_HANDLE DeviceHandle);

// RegisterPackageList for a list in pool memory, which is released whatever the outcome.
[[nodiscard]] EFI_HII_HANDLE RegisterPackageListAndRelease(UINT8* List, EFI_HANDLE DeviceHandle);

// Replaces the opcodes between the start anchor (the first opcode of StartOpCodeHandle) and the
// end anchor (the first opcode of EndOpCodeHandle) in form FormId of the form set FormSetGuid
// (null: any form set) with the opcodes of StartOpCodeHandle behind its anchor. Without an end
// handle they are inserted directly behind the start label. Both handles stay the caller's.
// Strings the new statements show must be set before this call: the package list is exported
// and handed back whole.
EFI_STATUS UpdateFormSection(EFI_HII_HANDLE HiiHandle, const EFI_GUID* FormSetGuid,
                             EFI_FORM_ID FormId, OpCodeHandle StartOpCodeHandle,
                             OpCodeHandle EndOpCodeHandle);

// UpdateFormSection without its tests of the handles, for a caller whose handles exist and each
// begin with their anchor: a label appended first to a new buffer (AppendLabel) always is.
EFI_STATUS UpdateAnchoredFormSection(EFI_HII_HANDLE HiiHandle, const EFI_GUID* FormSetGuid,
                                     EFI_FORM_ID FormId, OpCodeHandle StartOpCodeHandle,
                                     OpCodeHandle EndOpCodeHandle);
