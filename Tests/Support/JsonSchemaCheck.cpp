/*
 * Walks a schema and a JSON value side by side and collects one line of text for each mismatch.
 * Checker::Check applies the keywords to one value and passes objects on to CheckObject, which
 * calls Check again for each member it has a schema for, so the recursion follows the document
 * while the path grows by "/name" or "/index". A mismatch in the document becomes a violation and
 * the walk goes on, but an unlisted keyword, type name or reference form in the schema throws
 * std::invalid_argument as soon as the walk reaches it.
 */
#include "Tests/Support/JsonSchemaCheck.h"

#include <regex>
#include <set>
#include <stdexcept>

namespace zorvane::test {
namespace {

using json = nlohmann::json;

// Gatekeeper for Check: a keyword added here without a matching test in Checker would be accepted
// and then silently ignored. "$schema", "title" and "description" have no effect on the result,
// and "$defs" matters only through "$ref".
const std::set<std::string> kKnownKeywords = {
    "$schema", "title", "description", "$defs", "type", "enum", "required", "properties",
    "additionalProperties", "items", "minimum", "pattern", "oneOf", "$ref"};

// An integer passes as both "integer" and "number".
bool HasType(const json& value, const std::string& type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  throw std::invalid_argument("unknown type in schema: " + type);
}

class Checker {
 public:
  explicit Checker(const json& root) : root_(root) {}

  void Check(const json& schema, const json& value, const std::string& path) {
    for (const auto& [keyword, ignored] : schema.items()) {
      if (!kKnownKeywords.contains(keyword)) {
        throw std::invalid_argument("schema keyword not checked here: " + keyword);
      }
    }
    if (schema.contains("$ref")) {
      const std::string reference = schema["$ref"];
      const std::string prefix = "#/$defs/";
      if (reference.rfind(prefix, 0) != 0) {
        throw std::invalid_argument("only #/$defs/ references are checked: " + reference);
      }
      // References resolve from the root schema, however deep the current one is. The path stays
      // the same because the same value is being checked, and keywords beside the "$ref" still
      // apply afterwards.
      Check(root_.at("$defs").at(reference.substr(prefix.size())), value, path);
    }
    if (schema.contains("type")) {
      const json& types = schema["type"];
      bool matches = false;
      for (const json& type : types.is_array() ? types : json::array({types})) {
        matches = matches || HasType(value, type.get<std::string>());
      }
      // Stopping here keeps a value of the wrong type from also failing the keywords below, so it
      // is reported once.
      if (!matches) {
        Add(path, "is " + std::string(value.type_name()) + ", not " + types.dump());
        return;
      }
    }
    if (schema.contains("enum") &&
        std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end()) {
      Add(path, value.dump() + " is not one of " + schema["enum"].dump());
    }
    if (schema.contains("oneOf")) {
      size_t matching = 0;
      for (const json& choice : schema["oneOf"]) {
        // Each choice gets a Checker of its own, so its mismatches are counted here and never
        // reach the caller's list. The value 3 against the choices null and object leaves matching
        // at 0.
        Checker inner(root_);
        inner.Check(choice, value, path);
        matching += inner.violations_.empty();
      }
      if (matching != 1) {
        Add(path, "matches " + std::to_string(matching) + " of the oneOf choices, not 1");
      }
    }
    if (value.is_number() && schema.contains("minimum") &&
        value.get<double>() < schema["minimum"].get<double>()) {
      Add(path, value.dump() + " is below the minimum " + schema["minimum"].dump());
    }
    // The search accepts a match anywhere in the string, so a pattern must carry ^ and $ to cover
    // all of it.
    if (value.is_string() && schema.contains("pattern") &&
        !std::regex_search(value.get<std::string>(),
                           std::regex(schema["pattern"].get<std::string>()))) {
      Add(path, value.dump() + " does not match " + schema["pattern"].dump());
    }
    if (value.is_array() && schema.contains("items")) {
      for (size_t index = 0; index < value.size(); ++index) {
        Check(schema["items"], value[index], path + "/" + std::to_string(index));
      }
    }
    if (value.is_object()) {
      CheckObject(schema, value, path);
    }
  }

  std::vector<std::string> violations_;

 private:
  void CheckObject(const json& schema, const json& value, const std::string& path) {
    for (const json& name : schema.value("required", json::array())) {
      if (!value.contains(name.get<std::string>())) {
        Add(path, "has no member " + name.dump());
      }
    }
    // With no "properties" the set is empty, and every member falls through to
    // "additionalProperties".
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, member] : value.items()) {
      if (properties.contains(name)) {
        Check(properties[name], member, path + "/" + name);
      } else if (schema.contains("additionalProperties")) {
        const json& additional = schema["additionalProperties"];
        if (additional.is_boolean()) {
          if (!additional.get<bool>()) {
            Add(path, "has a member \"" + name + "\" the schema does not name");
          }
        } else {
          Check(additional, member, path + "/" + name);
        }
      }
    }
  }

  void Add(const std::string& path, const std::string& what) {
    violations_.push_back((path.empty() ? "/" : path) + ": " + what);
  }

  // Held by reference, so the root schema must outlive the Checker.
  const json& root_;
};

}  // namespace

std::vector<std::string> JsonSchemaViolations(const json& schema, const json& document) {
  Checker checker(schema);
  checker.Check(schema, document, "");
  return checker.violations_;
}

}  // namespace zorvane::test
