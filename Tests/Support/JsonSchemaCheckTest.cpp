/*
 * Runs JsonSchemaViolations on one small schema that uses each supported constraint, with a table
 * of documents that conform or break it in one place. A second test covers the other outcome, a
 * schema that is itself refused with an exception.
 */
#include "Tests/Support/JsonSchemaCheck.h"

#include <gtest/gtest.h>

namespace zorvane::test {
namespace {

using json = nlohmann::json;

// A cpu may be null as well as a string; null passes "pattern" because that keyword is applied to
// strings only.
const json kSchema = json::parse(R"({
  "type": "object", "required": ["id", "cpus"], "additionalProperties": false,
  "properties": {
    "id": { "type": "integer", "minimum": 0 },
    "kind": { "enum": ["a", "b"] },
    "cpus": { "type": "array", "items": { "$ref": "#/$defs/cpu" } },
    "page": { "oneOf": [{ "type": "null" }, { "type": "object" }] }
  },
  "$defs": { "cpu": { "type": ["string", "null"], "pattern": "^[0-9A-F]+$" } }
})");

TEST(JsonSchemaCheckTest, FindsEachKindOfViolationWhereItIs) {
  struct Case {
    const char* name;
    const char* document;
    const char* violation;  // empty: conforms
  };
  const Case cases[] = {
      {"conforms", R"({"id": 1, "cpus": ["0A", null], "page": null})", ""},
      {"missing member", R"({"cpus": []})", "/: has no member \"id\""},
      {"wrong type", R"({"id": "1", "cpus": []})", "/id: is string, not \"integer\""},
      {"below minimum", R"({"id": -1, "cpus": []})", "/id: -1 is below the minimum 0"},
      {"not in enum", R"({"id": 1, "cpus": [], "kind": "c"})", "/kind: \"c\" is not one of"},
      {"unnamed member", R"({"id": 1, "cpus": [], "extra": 0})", "member \"extra\""},
      {"pattern through a reference", R"({"id": 1, "cpus": ["0a"]})", "/cpus/0: \"0a\" does not"},
      {"no oneOf choice", R"({"id": 1, "cpus": [], "page": 3})", "/page: matches 0 of the oneOf"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<std::string> violations =
        JsonSchemaViolations(kSchema, json::parse(test.document));
    if (std::string(test.violation).empty()) {
      EXPECT_TRUE(violations.empty()) << violations.front();
    } else {
      // Exactly one violation is required, so a mistake must not cause follow-up reports. For
      // example, "0a" fails only the pattern, since lowercase a is outside 0-9A-F.
      ASSERT_EQ(violations.size(), 1u);
      EXPECT_NE(violations[0].find(test.violation), std::string::npos) << violations[0];
    }
  }
}

// A one-character string would satisfy a maximum length of 3, so the exception can come only from
// the keyword being unlisted.
TEST(JsonSchemaCheckTest, RefusesAKeywordItDoesNotCheck) {
  EXPECT_THROW(static_cast<void>(JsonSchemaViolations(json::parse(R"({"maxLength": 3})"), "x")),
               std::invalid_argument);
}

}  // namespace
}  // namespace zorvane::test
