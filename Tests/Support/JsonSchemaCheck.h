// Checks a JSON document against a JSON Schema (draft 2020-12), for the keywords our schemas
// use: type, enum, required, properties, additionalProperties, items, minimum, pattern, oneOf
// and $ref to "#/$defs/NAME". A schema with any other keyword is refused, so a schema cannot
// claim more than is checked.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zorvane::test {

// Every place where Document breaks Schema, as "/json/pointer: what"; empty when it conforms.
[[nodiscard]] std::vector<std::string> JsonSchemaViolations(const nlohmann::json& schema,
                                                            const nlohmann::json& document);

}  // namespace zorvane::test
