// Zorvane's firmware file: a DRIVER file of its own fixed GUID holding, in this order, the
// dependency expression, the PE32 image, the name "Zorvane" and the project's version.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "Platform/Uefi/UefiBaseTypes.h"
#include "Tools/FirmwareVolume/ByteSpan.h"

namespace zorvane::firmware {

// {29CB5C0D-EE56-4C06-98CC-F9BFB6B564D3}: the file's name in every firmware volume. Fixed once;
// platform builds and `zorvane firmware insert --replace` find the driver by it.
constexpr EFI_GUID kZorvaneFileGuid = {
    0x29CB5C0D, 0xEE56, 0x4C06, {0x98, 0xCC, 0xF9, 0xBF, 0xB6, 0xB5, 0x64, 0xD3}};
constexpr std::string_view kZorvaneFileName = "Zorvane";

// The protocols the driver uses, in the order of its dependency expression: the MP services,
// the HII database, the HII string protocol.
[[nodiscard]] std::vector<EFI_GUID> ZorvaneDependencyProtocols();

struct DriverFileContents {
  EFI_GUID file_guid = kZorvaneFileGuid;
  Bytes dependency_expression;
  ByteView image;  // the PE32+ image
  std::string_view name = kZorvaneFileName;
  std::string_view version;  // "0.3.0"
};

// The DRIVER file: DXE_DEPEX, PE32, USER_INTERFACE, VERSION; attributes 0 (the DXE core copies
// a PE32 image into memory of its own before it runs it, so the file's data needs no alignment
// in the volume), fixed data checksum 0xAA, state 0xF8 (erase polarity 1).
[[nodiscard]] Bytes BuildDriverFile(const DriverFileContents& contents);

}  // namespace zorvane::firmware
