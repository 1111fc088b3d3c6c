#include "Tools/CommandLine.h"

#include <charconv>

namespace zorvane::tool {

bool OptionCursor::Next() {
  if (next_ >= arguments_.size()) {
    return false;
  }
  const std::string& argument = arguments_[next_++];
  if (argument.rfind("-", 0) != 0 || argument == "-" ) {
    Fail("unexpected argument '" + argument + "'");
  }
  const size_t equals = argument.find('=');
  name_ = argument.substr(0, equals);
  inline_value_.reset();
  if (equals != std::string::npos) {
    inline_value_ = argument.substr(equals + 1);
  }
  return true;
}

std::string OptionCursor::Value() {
  if (inline_value_) {
    return *inline_value_;
  }
  if (next_ >= arguments_.size()) {
    Fail(name_ + " needs a value");
  }
  return arguments_[next_++];
}

void OptionCursor::NoValue() const {
  if (inline_value_) {
    Fail(name_ + " takes no value");
  }
}

void OptionCursor::Unknown() const { Fail("unknown option " + name_); }

void OptionCursor::Fail(const std::string& problem) const {
  throw UsageError(command_ + ": " + problem + " (see '" + command_ + " --help')");
}

std::optional<uint32_t> ParseHex32(const std::string& text) {
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace zorvane::tool
