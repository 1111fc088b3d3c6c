// EFI_STATUS codes as UEFI names them (UEFI 2.10, appendix D), for reports.
#pragma once

#include <string>

#include "Platform/Uefi/UefiStatus.h"

namespace zorvane::tool {

// "EFI_SUCCESS", "EFI_NOT_FOUND", ... or the code in hex when it has no name here.
[[nodiscard]] std::string StatusName(EFI_STATUS status);

}  // namespace zorvane::tool
