/*
 * Turns the completed lines of a console transcript into one CheckerReport. ReadCheckerReport goes
 * through the lines once, in order, and picks a reader by the line's prefix; each reader splits
 * its line into words and adds to the shared report. A reader that meets a malformed line stores
 * the whole line in problems and carries on, so one bad line does not end the reading. Order
 * matters: page lines and prompts carry an index that is checked against what has been collected
 * so far.
 */
#include "Tools/Ovmf/CheckerReport.h"

#include <charconv>
#include <sstream>

namespace zorvane::ovmf {
namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Accepts text only if all of it is a number that fits the type: "12a", an empty string and
// "65536" for uint16_t all give nothing. from_chars skips no leading blanks and takes no "0x"
// prefix, so hex fields must come as bare digits.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "ZPAGE prompt <i> <id>"
void ReadPromptLine(std::istringstream& words, const std::string& line, CheckerReport& report) {
  std::string index;
  std::string id;
  words >> index >> id;
  const auto index_value = ParseNumber<size_t>(index);
  const auto id_value = ParseNumber<uint16_t>(id);
  // The index must equal the number of ids already held: after two prompts only index 2 is
  // accepted. Once a prompt line is lost, the later ones are reported as problems too, because the
  // vector no longer grows to meet their index.
  if (!index_value || !id_value || *index_value != report.prompt_ids.size()) {
    report.problems.push_back(line);
    return;
  }
  report.prompt_ids.push_back(*id_value);
}

// "ZPAGE <lang> title <text>", "ZPAGE <lang> line <i> <text>", "ZPAGE <lang> end <n>",
// "ZPAGE lists <n>", "ZPAGE prompt <i> <id>".
void ReadPageLine(const std::string& line, CheckerReport& report) {
  // Skips the six characters of "ZPAGE ", which the caller has already matched.
  std::istringstream words(line.substr(6));
  std::string first;
  std::string kind;
  words >> first;
  if (first == "prompt") {
    ReadPromptLine(words, line, report);
    return;
  }
  if (first == "lists") {
    std::string count;
    words >> count;
    if (auto value = ParseNumber<unsigned>(count)) {
      report.package_lists = *value;
      return;
    }
    report.problems.push_back(line);
    return;
  }
  words >> kind;
  // The first mention of a language creates its page, even if the rest of the line then proves
  // unreadable.
  PageReadBack& page = report.pages[first];
  std::string rest;
  std::getline(words, rest);
  // getline leaves the blank that separates the kind from the text. Only that one is removed, so
  // that further leading blanks stay part of the text.
  if (!rest.empty() && rest.front() == ' ') {
    rest.erase(0, 1);
  }
  if (kind == "title") {
    page.title = DecodeCheckerText(rest);
  } else if (kind == "line") {
    // For "3 CPU" the blank is at 1, the index is "3" and the text is "CPU". The transcript trims
    // its lines, so an empty page line arrives as the bare index; find then gives npos, substr
    // takes the whole rest, and an empty string is stored below.
    const size_t space = rest.find(' ');
    const auto index = ParseNumber<size_t>(std::string_view(rest).substr(0, space));
    if (!index || *index != page.lines.size()) {
      report.problems.push_back(line);
      return;
    }
    page.lines.push_back(space == std::string::npos ? "" : DecodeCheckerText(rest.substr(space + 1)));
  } else if (kind == "end") {
    const auto count = ParseNumber<size_t>(rest);
    // A count of 5 after only four accepted lines leaves the page incomplete, which is how a line
    // lost on the console shows up.
    page.complete = count && *count == page.lines.size();
    if (!page.complete) {
      report.problems.push_back(line);
    }
  } else {
    report.problems.push_back(line);
  }
}

// "ZLOADER Zorvane.efi status=<hex> ticks=<n>"
void ReadLoaderLine(const std::string& line, CheckerReport& report) {
  constexpr std::string_view kDriver = "ZLOADER Zorvane.efi status=";
  // Loader lines about another image are skipped without being counted as problems.
  if (!StartsWith(line, kDriver)) {
    return;
  }
  const std::string rest = line.substr(kDriver.size());
  const size_t ticks = rest.find(" ticks=");
  const auto status = ParseNumber<uint64_t>(std::string_view(rest).substr(0, ticks), 16);
  // The npos case has to be caught before the addition: npos + 7 wraps to 6, and the parser would
  // read from the middle of the status. Seven is the length of " ticks=".
  const auto count = ticks == std::string::npos
                         ? std::nullopt
                         : ParseNumber<uint64_t>(std::string_view(rest).substr(ticks + 7));
  if (!status || !count) {
    report.problems.push_back(line);
    return;
  }
  report.driver_run = ImageRun{*status, *count};
}

// "ZPHASE tsc-hz <n>", "ZPHASE calls <member> <n>", "ZPHASE inside <member> <ticks>",
// "ZPHASE idle <mode> <ticks>", "ZPHASE <event> <ticks>"
void ReadPhaseLine(const std::string& line, CheckerReport& report) {
  std::istringstream words(line.substr(7));
  std::string name;
  std::string value;
  std::string member;
  words >> name;
  // These three names are followed by a key before the number: "calls NewString 12" gives member
  // "NewString" and value "12". Any other name is followed by its number directly.
  const bool keyed = name == "calls" || name == "inside" || name == "idle";
  if (keyed) {
    words >> member;
  }
  words >> value;
  const auto number = ParseNumber<uint64_t>(value);
  std::string extra;
  // If the key is left out, the number is read as the member and the value stays empty, so the
  // line fails here. A word after the value is rejected as well.
  if (name.empty() || !number || (keyed && member.empty()) || (words >> extra)) {
    report.problems.push_back(line);
    return;
  }
  DriverPhaseMarks& marks = report.phase_marks;
  if (name == "tsc-hz") {
    marks.tsc_frequency_hz = *number;
  } else if (name == "calls") {
    marks.calls[member] = *number;
  } else if (name == "inside") {
    marks.inside[member] = *number;
  } else if (name == "idle") {
    marks.idle_dispatch[member].push_back(*number);
  } else {
    // emplace does nothing when the event is already present, so ticks keeps the first value while
    // samples collects every one. The calls and inside maps above keep the latest value instead.
    marks.ticks.emplace(name, *number);
    marks.samples[name].push_back(*number);
  }
}

// "ZMCFG <base> <first bus> <last bus>" in hex, or "ZMCFG none".
void ReadWindowLine(const std::string& line, CheckerReport& report) {
  std::istringstream words(line.substr(6));
  std::string base;
  std::string first;
  std::string last;
  words >> base >> first >> last;
  // "none" is a valid answer: the window stays empty and no problem is recorded.
  if (base == "none") {
    return;
  }
  const auto base_value = ParseNumber<uint64_t>(base, 16);
  const auto first_value = ParseNumber<unsigned>(first, 16);
  const auto last_value = ParseNumber<unsigned>(last, 16);
  if (!base_value || !first_value || !last_value) {
    report.problems.push_back(line);
    return;
  }
  report.pcie_window = PciExpressWindow{*base_value, *first_value, *last_value};
}

}  // namespace

std::string DecodeCheckerText(const std::string& text) {
  std::string decoded;
  for (size_t index = 0; index < text.size(); ++index) {
    // An escape takes six characters, so five more must follow the backslash. One that is cut
    // short or has a non-hex digit is copied through as it stands.
    if (text[index] == '\\' && index + 5 < text.size() && text[index + 1] == 'u') {
      if (auto code = ParseNumber<unsigned>(std::string_view(text).substr(index + 2, 4), 16)) {
        if (*code < 0x80) {
          decoded.push_back(static_cast<char>(*code));
        } else if (*code < 0x800) {
          decoded.push_back(static_cast<char>(0xC0 | (*code >> 6)));
          decoded.push_back(static_cast<char>(0x80 | (*code & 0x3F)));
        } else {
          decoded.push_back(static_cast<char>(0xE0 | (*code >> 12)));
          decoded.push_back(static_cast<char>(0x80 | ((*code >> 6) & 0x3F)));
          decoded.push_back(static_cast<char>(0x80 | (*code & 0x3F)));
        }
        // The loop's own increment steps over the sixth character.
        index += 5;
        continue;
      }
    }
    decoded.push_back(text[index]);
  }
  return decoded;
}

CheckerReport ReadCheckerReport(const ConsoleTranscript& transcript) {
  CheckerReport report;
  for (const std::string& line : transcript.Lines()) {
    if (StartsWith(line, "ZPAGE ")) {
      ReadPageLine(line, report);
    } else if (StartsWith(line, "ZTSC ")) {
      report.tsc_frequency_hz = ParseNumber<uint64_t>(std::string_view(line).substr(5));
    } else if (StartsWith(line, "ZMCFG ")) {
      ReadWindowLine(line, report);
    } else if (StartsWith(line, "ZLOADER ")) {
      ReadLoaderLine(line, report);
    } else if (StartsWith(line, "ZPHASE ")) {
      ReadPhaseLine(line, report);
    } else if (StartsWith(line, "ZHOBS ")) {
      report.hob_records = line.substr(6);
    } else if (line == "ZCHECK ready") {
      report.checker_ready = true;
    } else if (StartsWith(line, "ASSERT")) {
      // Assertions are recognised only at the start of a line, the exception texts below anywhere
      // in it.
      report.assertions.push_back(line);
    } else if (line.find("Exception Type") != std::string::npos ||
               line.find("!!!! ") != std::string::npos) {
      report.exceptions.push_back(line);
    }
  }
  return report;
}

}  // namespace zorvane::ovmf
