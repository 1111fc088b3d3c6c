// Reading a subcommand's options: "--name VALUE" or "--name=VALUE", flags, and clear errors for
// anything else. Every value is checked as it is read, before anything runs: numbers are plain
// decimal digits within their range, languages are the page's, output paths can be written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

  // Moves to the next option; false when there is none left. An option given twice is refused.
  bool Next();
  [[nodiscard]] const std::string& Name() const { return name_; }
  // The option's value: after '=' or the next argument.
  std::string Value();
  // For a flag: refuses "--flag=value".
  void NoValue() const;
  // The option asks for the command's help (--help or -h, which take no value).
  [[nodiscard]] bool IsHelp() const;
  // A whole number written in decimal digits alone (no sign, blank, prefix or exponent).
  uint64_t Number(uint64_t minimum, uint64_t maximum);
  // Such numbers, comma-separated.
  std::vector<uint64_t> NumberList(uint64_t minimum, uint64_t maximum);
  // One of Choices, exactly.
  std::string Choice(std::span<const std::string_view> choices);
  // A language of the page, compared without regard to case as the HII database compares tags
  // (RFC 4646, section 2.1.1); returned as the page spells it.
  std::string PageLanguage();
  // A file to be written: refused unless it, or the folder it would be created in, is writable.
  std::filesystem::path OutputPath();
  [[noreturn]] void Unknown() const;
  [[noreturn]] void Fail(const std::string& problem) const;

  // After the last option: whether Name was given.
  [[nodiscard]] bool Given(std::string_view name) const;
  // Refuses each of Names that was given while Mode is off ("--sizes belongs to --benchmark").
  void OnlyWith(std::string_view mode, bool mode_on,
                std::initializer_list<std::string_view> names) const;
  // Refuses each of Names that was given while Mode is on ("--screenshot does not go with
  // --benchmark").
  void NotWith(std::string_view mode, bool mode_on,
               std::initializer_list<std::string_view> names) const;

 private:
  std::string command_;
  std::span<const std::string> arguments_;
  size_t next_ = 0;
  std::string name_;
  std::optional<std::string> inline_value_;
  std::vector<std::string> given_;
};

// A 32-bit value written in hex, with or without "0x".
[[nodiscard]] std::optional<uint32_t> ParseHex32(const std::string& text);

// Text made of decimal digits alone whose value lies from Minimum to Maximum.
[[nodiscard]] std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t minimum,
                                                   uint64_t maximum);

// Why Path cannot be written as a file, or nothing when it can (nothing is created).
[[nodiscard]] std::optional<std::string> WhyNotWritable(const std::filesystem::path& path);

}  // namespace zorvane::tool
