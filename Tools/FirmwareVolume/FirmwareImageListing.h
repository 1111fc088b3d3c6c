// `zorvane firmware list`: an image's volumes, files and nested volumes as an indented tree, or
// as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "Tools/FirmwareVolume/FirmwareImage.h"

namespace zorvane::firmware {

[[nodiscard]] std::string FirmwareImageText(const FirmwareImage& image);
// {"size": N, "volumes": [{"index", "offset", "size", "file_system", "format" ("FFS2", "FFS3"
// or null), "free", "files": [{"guid", "type", "name", "offset", "size", "deleted",
// "sections": [{"type", "size", "guid"?, "decoded_size"?, "sections"?, "volume"?, "text"?}]}]}],
// "skipped": ["why a signature \"_FVH\" was not taken for a volume", ...]}
[[nodiscard]] nlohmann::ordered_json FirmwareImageJson(const FirmwareImage& image);

}  // namespace zorvane::firmware
