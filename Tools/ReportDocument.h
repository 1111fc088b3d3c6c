// The pieces of the one JSON document `--format json` writes (schema in Tools/README.md and
// Tools/ReportSchema.json): the tool, the driver's status, the debug port, the page.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Uefi/UefiStatus.h"
#include "Tools/ProcessorPage.h"

namespace zorvane::tool {

// The tool's version, from the CMake project.
[[nodiscard]] const char* ToolVersion();

// {"name": "zorvane", "version": "..."}
[[nodiscard]] nlohmann::ordered_json ToolJson();

// {"name": "EFI_SUCCESS", "code": 0}
[[nodiscard]] nlohmann::ordered_json StatusJson(EFI_STATUS status);

// The debug UART's bytes as text: printable ASCII and line ends as they are, anything else
// escaped as \xNN.
[[nodiscard]] std::string PrintableUartText(const std::string& bytes);

// The driver's assertion reports: the lines of Text that start with "ASSERT".
[[nodiscard]] std::vector<std::string> AssertionLines(const std::string& text);

// The page object, or null when there is no page.
[[nodiscard]] nlohmann::ordered_json PageJsonOrNull(const std::optional<PageText>& page);

void WriteJsonDocument(std::ostream& out, const nlohmann::ordered_json& document);

}  // namespace zorvane::tool
