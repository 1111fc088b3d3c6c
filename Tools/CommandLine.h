// Reading a subcommand's options: "--name VALUE" or "--name=VALUE", flags, and clear errors for
// anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace zorvane::tool {

// A mistake in the command line; the message says what and how to get help.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OptionCursor {
 public:
  OptionCursor(std::string command, std::span<const std::string> arguments)
      : command_(std::move(command)), arguments_(arguments) {}

  // Moves to the next option; false when there is none left.
  bool Next();
  [[nodiscard]] const std::string& Name() const { return name_; }
  // The option's value: after '=' or the next argument.
  std::string Value();
  // For a flag: refuses "--flag=value".
  void NoValue() const;
  [[noreturn]] void Unknown() const;
  [[noreturn]] void Fail(const std::string& problem) const;

 private:
  std::string command_;
  std::span<const std::string> arguments_;
  size_t next_ = 0;
  std::string name_;
  std::optional<std::string> inline_value_;
};

// A 32-bit value written in hex, with or without "0x".
[[nodiscard]] std::optional<uint32_t> ParseHex32(const std::string& text);

}  // namespace zorvane::tool
