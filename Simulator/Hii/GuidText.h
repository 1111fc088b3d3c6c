// A GUID as "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}" (the registry format of UEFI 2.10,
// appendix A) for the database's and the browser's error texts and the tool's reports.
#pragma once

#include <cstdio>
#include <string>

#include "Platform/Uefi/UefiBaseTypes.h"

namespace zorvane::sim {

[[nodiscard]] inline std::string GuidText(const EFI_GUID& guid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace zorvane::sim
