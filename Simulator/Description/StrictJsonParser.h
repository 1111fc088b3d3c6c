// JSON text to a document for the machine description reader, stricter than the parser alone:
// an object that gives a key twice is refused (the parser would keep only the second value, and
// in a hand-written description the first one is then silently lost), and every failure, a
// number too large for a double included, is a MachineDescriptionError naming the file and the
// line and column, or the path of the repeated key. Linear in the text.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvane::sim {

[[nodiscard]] nlohmann::json ParseStrictJson(std::string_view text, const std::string& source_name);

}  // namespace zorvane::sim
