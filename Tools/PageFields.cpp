/*
 * Turns the lines of a page into typed values and reports what does not add up. The first line
 * holds the processor count and the rest are read as blocks of kLinesPerProcessor lines, each line
 * recognised by its label. A value that cannot be read becomes an empty optional rather than an
 * error, so a damaged page still gives as much as it can. ReadPageFields comes first; the checks,
 * the JSON and the list of idle processors work on its result, which must belong to the same page.
 */
#include "Tools/PageFields.h"

#include <algorithm>
#include <charconv>

#include "Tools/CommandLine.h"

namespace zorvane::tool {

namespace {

using json = nlohmann::ordered_json;

// The prefixes the driver writes (Cpu/Dxe/Zorvane/CpuStringTable.h), in block order.
constexpr const char* kTotalLabel = "Total CPU Number: ";
// Indexes both kLabels and the values in ReadBlock, so its order must be that of the labels and of
// the lines in a block.
enum Line : size_t { kCpu, kCpuid, kStepping, kMicrocode, kPlatformId, kCoreMhz, kActualMhz, kLlc };
constexpr const char* kLabels[kLinesPerProcessor] = {
    "CPU",         "CPUID: ",           "Stepping: ",           "MicroCodeRev: ",
    "PlatformID: ", "CpuCoreFreq (MHz): ", "ActualCpuFreq (MHz): ", "LLC Size (MB): "};

// The text after Label, without the blanks a left-justified value is padded with.
std::optional<std::string> ValueAfter(const std::string& line, std::string_view label) {
  // A line shorter than the label simply compares unequal; nothing is read past its end.
  if (line.compare(0, label.size(), label) != 0) {
    return std::nullopt;
  }
  std::string value = line.substr(label.size());
  // In "12  " the last non-blank is at 1, so erasing starts at 2 and leaves "12". With only blanks
  // the search gives npos, and npos + 1 wraps to 0, which empties the value.
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

// Demands the exact number of digits, so a value without its leading zeros is refused. The text is
// returned as it stands on the page, not converted.
std::optional<std::string> Hex(const std::optional<std::string>& value, size_t digits) {
  if (!value || value->size() != digits ||
      !std::all_of(value->begin(), value->end(), [](char c) { return std::isxdigit(c) != 0; })) {
    return std::nullopt;
  }
  return value;
}

// Passes a missing value on, so it can be chained directly after ValueAfter.
std::optional<uint64_t> Decimal(const std::optional<std::string>& value) {
  return value ? ParseDecimal(*value, 0, UINT64_MAX) : std::nullopt;
}

// "2.5": digits, a point, one digit.
std::optional<double> Megabytes(const std::optional<std::string>& value) {
  if (!value || value->size() < 3 || (*value)[value->size() - 2] != '.') {
    return std::nullopt;
  }
  // For "2.5" the size is 3 and the point is at index 1: the whole part is "2", the tenth is "5"
  // and the result 2.5. "2.55" has no point in that place and was refused above.
  const auto whole = ParseDecimal(std::string_view(*value).substr(0, value->size() - 2), 0, 1u << 20);
  const auto tenth = ParseDecimal(std::string_view(*value).substr(value->size() - 1), 0, 9);
  if (!whole || !tenth) {
    return std::nullopt;
  }
  return static_cast<double>(*whole) + static_cast<double>(*tenth) / 10.0;
}

// Reads one block starting at line first. The place, counted from 0, serves as the processor
// number when the block's own cannot be read.
ProcessorFields ReadBlock(const std::vector<std::string>& lines, size_t first, size_t place) {
  ProcessorFields fields;
  std::optional<std::string> values[kLinesPerProcessor];
  // A page that ends inside a block leaves the remaining values empty instead of reading beyond
  // the last line.
  for (size_t index = 0; index < kLinesPerProcessor && first + index < lines.size(); ++index) {
    fields.lines.push_back(lines[first + index]);
    values[index] = ValueAfter(lines[first + index], kLabels[index]);
  }
  fields.cpu = Decimal(values[kCpu]).value_or(place);
  // False only when every label is there with nothing but blanks behind it. A missing or wrongly
  // labelled line has no value at all, so a block cut short still counts as having run.
  fields.ran = !std::all_of(std::begin(values), std::end(values),
                            [](const auto& value) { return value && value->empty(); });
  fields.cpuid = Hex(values[kCpuid], 8);
  if (fields.cpuid) {
    uint32_t signature = 0;
    // Needs no error check: Hex has made sure of eight hexadecimal digits, which fit 32 bits
    // exactly. The stepping is taken from its own line below, not from this signature.
    std::from_chars(fields.cpuid->data(), fields.cpuid->data() + 8, signature, 16);
    fields.family = DecodeSignature(signature).family;
    fields.model = DecodeSignature(signature).model;
  }
  if (const auto stepping = Hex(values[kStepping], 1)) {
    fields.stepping = static_cast<unsigned>(std::stoul(*stepping, nullptr, 16));
  }
  fields.microcode = Hex(values[kMicrocode], 8);
  fields.platform_id = Hex(values[kPlatformId], 16);
  fields.core_mhz = Decimal(values[kCoreMhz]);
  fields.actual_mhz = Decimal(values[kActualMhz]);
  fields.llc_mb = Megabytes(values[kLlc]);
  return fields;
}

template <typename T>
json Nullable(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace

PageFields ReadPageFields(const PageText& page) {
  PageFields fields;
  if (!page.lines.empty()) {
    fields.total = Decimal(ValueAfter(page.lines[0], kTotalLabel));
  }
  // Starts after the total line and goes by the lines present, not by the total. With eight lines
  // to a block, 17 lines give blocks at 1 and 9; a disagreement with the total is left to
  // PageProblems.
  for (size_t first = 1; first < page.lines.size(); first += kLinesPerProcessor) {
    fields.cpus.push_back(ReadBlock(page.lines, first, fields.cpus.size()));
  }
  return fields;
}

// An empty result means no problem was found. The line count can be checked only against a
// readable total: 4 processors of eight lines each call for 1 + 8 * 4 = 33 statements.
std::vector<std::string> PageProblems(const PageText& page, const PageFields& fields) {
  std::vector<std::string> problems;
  if (!fields.total) {
    problems.push_back(page.lines.empty() ? "the page has no statements"
                                          : "the first statement is not a readable total line");
  } else if (const uint64_t expected = 1 + kLinesPerProcessor * *fields.total;
             page.lines.size() != expected) {
    problems.push_back("the page has " + std::to_string(page.lines.size()) +
                       " statements where its total of " + std::to_string(*fields.total) +
                       " processors calls for " + std::to_string(expected));
  }
  // Checked separately from the total, so one page can give both messages.
  if (page.statements_without_string != 0) {
    problems.push_back(std::to_string(page.statements_without_string) +
                       " statements have no string (prompt 0): the driver could not create "
                       "their text, e.g. because the package list ran out of string ids");
  }
  return problems;
}

// Unreadable values appear as null, which keeps the same keys for each processor; the raw lines go
// along so that the original text can still be looked up.
json PageJson(const PageText& page, const PageFields& fields) {
  json cpus = json::array();
  for (const ProcessorFields& cpu : fields.cpus) {
    cpus.push_back({{"cpu", cpu.cpu},
                    {"ran", cpu.ran},
                    {"cpuid", Nullable(cpu.cpuid)},
                    {"family", Nullable(cpu.family)},
                    {"model", Nullable(cpu.model)},
                    {"stepping", Nullable(cpu.stepping)},
                    {"microcode", Nullable(cpu.microcode)},
                    {"platform_id", Nullable(cpu.platform_id)},
                    {"core_mhz", Nullable(cpu.core_mhz)},
                    {"actual_mhz", Nullable(cpu.actual_mhz)},
                    {"llc_mb", Nullable(cpu.llc_mb)},
                    {"lines", cpu.lines}});
  }
  return json{{"title", page.title},
              {"total", Nullable(fields.total)},
              {"cpus", std::move(cpus)},
              {"statements_without_string", page.statements_without_string}};
}

// Numbers come in page order. A processor whose lines are all blank has no number of its own, so
// it is listed by its place on the page.
std::vector<uint64_t> ProcessorsThatDidNotRun(const PageFields& fields) {
  std::vector<uint64_t> numbers;
  for (const ProcessorFields& cpu : fields.cpus) {
    if (!cpu.ran) {
      numbers.push_back(cpu.cpu);
    }
  }
  return numbers;
}

}  // namespace zorvane::tool
