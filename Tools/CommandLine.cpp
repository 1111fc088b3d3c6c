/*
 * Walks a subcommand's arguments one option at a time. Next() splits an argument into name_ and an
 * optional inline value and records the name in given_; the reader that fits the option then takes
 * its value from after '=' or from the following argument, which moves next_ on. So a value is
 * read at most once per option, before the next call of Next(). Mistakes leave through Fail() as a
 * UsageError. OnlyWith() and NotWith() consult given_, so their answer is complete only after
 * Next() has returned false.
 */
#include "Tools/CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "Cpu/Dxe/Zorvane/Include/ZorvanePageIdentity.h"
#include "Simulator/Hii/LanguageTag.h"

namespace zorvane::tool {

namespace fs = std::filesystem;

bool OptionCursor::Next() {
  if (next_ >= arguments_.size()) {
    return false;
  }
  const std::string& argument = arguments_[next_++];
  // A lone "-" is refused like any other positional argument; a command that takes a file name has
  // to remove it before it builds the cursor.
  if (argument.rfind("-", 0) != 0 || argument == "-") {
    Fail("unexpected argument '" + argument + "'");
  }
  // The split is at the first '=': "--out=a=b" gives the name "--out" and the value "a=b". Without
  // '=', substr up to npos keeps the whole argument. "--out=" gives an empty value, which still
  // counts as inline, so the next argument is not consumed.
  const size_t equals = argument.find('=');
  name_ = argument.substr(0, equals);
  inline_value_.reset();
  if (equals != std::string::npos) {
    inline_value_ = argument.substr(equals + 1);
  }
  if (Given(name_)) {
    Fail(name_ + " is given twice");
  }
  given_.push_back(name_);
  return true;
}

std::string OptionCursor::Value() {
  if (inline_value_) {
    return *inline_value_;
  }
  if (next_ >= arguments_.size()) {
    Fail(name_ + " needs a value");
  }
  // The following argument is taken as it stands, even when it begins with '-': after "--fv
  // --replace" the value is "--replace".
  return arguments_[next_++];
}

void OptionCursor::NoValue() const {
  if (inline_value_) {
    Fail(name_ + " takes no value");
  }
}

bool OptionCursor::IsHelp() const {
  if (name_ != "--help" && name_ != "-h") {
    return false;
  }
  NoValue();
  return true;
}

namespace {

std::string RangeText(uint64_t minimum, uint64_t maximum) {
  return "from " + std::to_string(minimum) + " to " + std::to_string(maximum) +
         ", in decimal digits alone";
}

}  // namespace

uint64_t OptionCursor::Number(uint64_t minimum, uint64_t maximum) {
  const std::string value = Value();
  const std::optional<uint64_t> number = ParseDecimal(value, minimum, maximum);
  if (!number) {
    Fail(name_ + " takes a whole number " + RangeText(minimum, maximum) + ", not '" + value + "'");
  }
  return *number;
}

std::vector<uint64_t> OptionCursor::NumberList(uint64_t minimum, uint64_t maximum) {
  const std::string value = Value();
  std::vector<uint64_t> numbers;
  size_t start = 0;
  // The bound is <= so that an empty last item is still looked at: "8," has size 2, the second
  // round starts at 2 and ParseDecimal refuses the empty item. For "8,16" the starts are 0, 2 and
  // 5, and 5 ends the loop. An empty value is refused in the same way.
  while (start <= value.size()) {
    const size_t comma = std::min(value.find(',', start), value.size());
    const std::string_view item = std::string_view(value).substr(start, comma - start);
    const std::optional<uint64_t> number = ParseDecimal(item, minimum, maximum);
    if (!number) {
      Fail(name_ + " takes whole numbers " + RangeText(minimum, maximum) +
           ", comma-separated; '" + std::string(item) + "' in '" + value + "' is not one");
    }
    numbers.push_back(*number);
    start = comma + 1;
  }
  return numbers;
}

std::string OptionCursor::Choice(std::span<const std::string_view> choices) {
  const std::string value = Value();
  if (std::find(choices.begin(), choices.end(), value) != choices.end()) {
    return value;
  }
  std::string listed;
  for (size_t index = 0; index < choices.size(); ++index) {
    // Puts " or " before the last choice and ", " before those between: "text or json", "a, b or
    // c".
    listed += (index == 0 ? "" : index + 1 == choices.size() ? " or " : ", ") +
              std::string(choices[index]);
  }
  Fail(name_ + " must be " + listed + ", not '" + value + "'");
}

std::string OptionCursor::PageLanguage() {
  const std::string value = Value();
  for (const char* language : PAGE_LANGUAGES) {
    if (sim::LanguageTagsEqual(value, language)) {
      return language;
    }
  }
  std::string listed;
  for (const char* language : PAGE_LANGUAGES) {
    listed += (listed.empty() ? "" : ", ") + std::string(language);
  }
  Fail(name_ + " " + value + ": the page has no strings in that language (it has " + listed + ")");
}

fs::path OptionCursor::OutputPath() {
  const std::string value = Value();
  // Checked while options are parsed, so that a bad path is reported before any work is done.
  if (const std::optional<std::string> problem = WhyNotWritable(value)) {
    Fail(name_ + " " + value + ": " + *problem);
  }
  return value;
}

void OptionCursor::Unknown() const { Fail("unknown option " + name_); }

void OptionCursor::Fail(const std::string& problem) const {
  throw UsageError(command_ + ": " + problem + " (see '" + command_ + " --help')");
}

bool OptionCursor::Given(std::string_view name) const {
  return std::find(given_.begin(), given_.end(), name) != given_.end();
}

void OptionCursor::OnlyWith(std::string_view mode, bool mode_on,
                            std::initializer_list<std::string_view> names) const {
  for (const std::string_view name : names) {
    if (!mode_on && Given(name)) {
      Fail(std::string(name) + " belongs to " + std::string(mode) + " (give " +
           std::string(mode) + " too, or leave " + std::string(name) + " out)");
    }
  }
}

void OptionCursor::NotWith(std::string_view mode, bool mode_on,
                           std::initializer_list<std::string_view> names) const {
  for (const std::string_view name : names) {
    if (mode_on && Given(name)) {
      Fail(std::string(name) + " does not go with " + std::string(mode));
    }
  }
}

std::optional<uint32_t> ParseHex32(const std::string& text) {
  std::string_view digits = text;
  // The size test leaves a bare "0x" unstripped; from_chars then stops at the 'x' and the text is
  // refused. A value above 0xFFFFFFFF is refused through the error code.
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

// Both bounds are inclusive and leading zeros are accepted, so "007" is 7. Text too large for 64
// bits, such as 18446744073709551616, makes from_chars report an error instead of wrapping.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t minimum, uint64_t maximum) {
  // from_chars alone would take a leading '-' for an unsigned type; digits only are allowed.
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size() || value < minimum ||
      value > maximum) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> WhyNotWritable(const fs::path& path) {
  if (path.empty()) {
    return "an empty path";
  }
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) {
    return "is a directory";
  }
  if (fs::exists(status)) {
    if (access(path.c_str(), W_OK) != 0) {
      return "cannot be written (no permission)";
    }
    return std::nullopt;
  }
  // A bare name such as "new.fd" has no parent path, so the current folder is tested instead.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, error)) {
    return "the folder " + folder.string() + " does not exist";
  }
  // Creating an entry in a folder takes both write and search permission on it.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return "cannot be created in " + folder.string() + " (no permission)";
  }
  return std::nullopt;
}

}  // namespace zorvane::tool
