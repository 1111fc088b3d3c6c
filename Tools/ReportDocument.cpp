/*
 * Builds the parts of the JSON report and writes the finished document. The ordered JSON type
 * keeps keys in the order they are inserted, so the output follows the order in this code. UART
 * bytes are made printable separately from the search for assertion lines, which takes text.
 */
#include "Tools/ReportDocument.h"

#include <cstdio>
#include <sstream>

#include "Tools/PageFields.h"
#include "Tools/StatusText.h"

#ifndef ZORVANE_VERSION
#error "ZORVANE_VERSION is the CMake project's version"
#endif

namespace zorvane::tool {

using json = nlohmann::ordered_json;

const char* ToolVersion() { return ZORVANE_VERSION; }

json ToolJson() { return json{{"name", "zorvane"}, {"version", ToolVersion()}}; }

json StatusJson(EFI_STATUS status) {
  return json{{"name", StatusName(status)}, {"code", static_cast<uint64_t>(status)}};
}

std::string PrintableUartText(const std::string& bytes) {
  std::string text;
  for (const char character : bytes) {
    // Where char is signed, a byte such as 0x80 would be negative and print as more than two hex
    // digits without this cast.
    const auto byte = static_cast<unsigned char>(character);
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      text += character;
    } else if (byte != '\r') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

std::vector<std::string> AssertionLines(const std::string& text) {
  std::vector<std::string> assertions;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Searching backwards from position 0 can match only at the line's start; "x ASSERT" is not
    // taken.
    if (line.rfind("ASSERT", 0) == 0) {
      assertions.push_back(line);
    }
  }
  return assertions;
}

json PageJsonOrNull(const std::optional<PageText>& page) {
  return page ? PageJson(*page, ReadPageFields(*page)) : json(nullptr);
}

void WriteJsonDocument(std::ostream& out, const json& document) {
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
  // throw and lose the report.
  out << document.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

}  // namespace zorvane::tool
