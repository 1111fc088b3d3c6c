/*
 * Assembles a DXE driver's firmware file from its parts: dependency expression, PE32 image, name
 * and version each become a section, and the joined sections become the body of one file. The
 * default dependency protocols are supplied separately, so callers choose what expression goes in.
 */
#include "Tools/FirmwareVolume/ZorvaneDriverFile.h"

#include "Platform/Uefi/HiiProtocols.h"
#include "Platform/Uefi/MpServices.h"
#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"

namespace zorvane::firmware {

std::vector<EFI_GUID> ZorvaneDependencyProtocols() {
  return {EFI_MP_SERVICES_PROTOCOL_GUID, EFI_HII_DATABASE_PROTOCOL_GUID,
          EFI_HII_STRING_PROTOCOL_GUID};
}

Bytes BuildDriverFile(const DriverFileContents& contents) {
  // The array order is the order in which the sections are handed on for joining.
  const Bytes sections[] = {
      BuildSection(SectionType::DxeDepex, contents.dependency_expression),
      BuildSection(SectionType::Pe32, contents.image),
      BuildUserInterfaceSection(contents.name),
      BuildVersionSection(0, contents.version),
  };
  return BuildFirmwareFile({.name = contents.file_guid,
                            .type = static_cast<uint8_t>(FileType::Driver),
                            .attributes = 0,
                            .erase_polarity = true},
                           JoinSections(sections));
}

}  // namespace zorvane::firmware
