// A GUID from its registry text, "29CB5C0D-EE56-4C06-98CC-F9BFB6B564D3", braces optional.
#pragma once

#include <optional>
#include <string_view>

#include "Platform/Uefi/UefiBaseTypes.h"

namespace zorvane::firmware {

[[nodiscard]] std::optional<EFI_GUID> ParseGuidText(std::string_view text);

}  // namespace zorvane::firmware
