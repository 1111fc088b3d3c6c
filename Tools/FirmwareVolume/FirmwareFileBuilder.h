// Writing sections, dependency expressions and firmware files in the PI layouts, with their
// checksums and states.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "Tools/FirmwareVolume/ByteSpan.h"
#include "Tools/FirmwareVolume/PiFirmwareLayouts.h"

namespace zorvane::firmware {

// A section of `type` around `content`; the extended header form when the size needs it.
[[nodiscard]] Bytes BuildSection(SectionType type, ByteView content);
// A USER_INTERFACE section: `name` (ASCII) as NUL-terminated UCS-2.
[[nodiscard]] Bytes BuildUserInterfaceSection(std::string_view name);
// A VERSION section: the build number, then `text` (ASCII) as NUL-terminated UCS-2.
[[nodiscard]] Bytes BuildVersionSection(uint16_t build_number, std::string_view text);
// Sections one after another, each at a 4-byte-aligned offset from the first.
[[nodiscard]] Bytes JoinSections(std::span<const Bytes> sections);

// A DXE dependency expression that holds the driver back until every protocol is installed:
// PUSH the first, then PUSH and AND each further one, then END (TRUE, END for none).
[[nodiscard]] Bytes BuildDependencyExpression(std::span<const EFI_GUID> protocols);

struct FirmwareFileFields {
  EFI_GUID name{};
  uint8_t type = 0;
  uint8_t attributes = 0;  // FFS_ATTRIB_LARGE_FILE is set here when the size needs it
  bool erase_polarity = true;
};
// A complete file around `data`: header and data checksums, state "data valid" as stored under
// the erase polarity.
[[nodiscard]] Bytes BuildFirmwareFile(const FirmwareFileFields& fields, ByteView data);

// The state byte of a complete file as stored under `erase_polarity` (0xF8 for polarity 1).
[[nodiscard]] constexpr uint8_t StoredCompleteState(bool erase_polarity) {
  return erase_polarity ? static_cast<uint8_t>(~kFileStateComplete) : kFileStateComplete;
}

}  // namespace zorvane::firmware
