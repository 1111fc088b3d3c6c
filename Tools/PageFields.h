// The page's lines read back into typed fields: the total, then one entry per processor block.
// Values come from the lines (the page is what is measured); a field whose line is missing or
// does not read as its format is absent. The JSON object of the page (Tools/README.md) is built
// from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Tools/ProcessorPage.h"

namespace zorvane::tool {

// The page: the total line, then eight lines for every processor.
inline constexpr size_t kLinesPerProcessor = 8;

struct ProcessorFields {
  uint64_t cpu = 0;  // the number on its "CPU" line, else the block's place (blocks are in
                     // processor order)
  bool ran = true;   // false: the block holds the labels alone, as the driver leaves them for a
                     // processor that did not run its collector
  std::optional<std::string> cpuid;  // the signature, 8 hex digits as shown
  std::optional<unsigned> family;    // decoded from the signature (extended family and model)
  std::optional<unsigned> model;
  std::optional<unsigned> stepping;  // from the "Stepping" line
  std::optional<std::string> microcode;
  std::optional<std::string> platform_id;
  std::optional<uint64_t> core_mhz;
  std::optional<uint64_t> actual_mhz;
  std::optional<double> llc_mb;
  std::vector<std::string> lines;
};

struct PageFields {
  std::optional<uint64_t> total;  // from "Total CPU Number: N"
  std::vector<ProcessorFields> cpus;
};

[[nodiscard]] PageFields ReadPageFields(const PageText& page);

// Family and model as the processor manuals define them from a CPUID.1 EAX signature (Intel
// SDM vol. 2A, CPUID, "Processor Version Information"; AMD APM vol. 3, CPUID Fn0000_0001_EAX).
struct FamilyModel {
  unsigned family;
  unsigned model;
};
[[nodiscard]] constexpr FamilyModel DecodeSignature(uint32_t signature) {
  const unsigned base_family = (signature >> 8) & 0xF;
  const unsigned base_model = (signature >> 4) & 0xF;
  const unsigned extended_model = (signature >> 16) & 0xF;
  const unsigned extended_family = (signature >> 20) & 0xFF;
  return FamilyModel{
      base_family == 0xF ? base_family + extended_family : base_family,
      base_family == 0x6 || base_family == 0xF ? base_model + (extended_model << 4) : base_model};
}
static_assert(DecodeSignature(0x000606A6).family == 6 && DecodeSignature(0x000606A6).model == 106);
static_assert(DecodeSignature(0x00A20F12).family == 0x19 && DecodeSignature(0x00A20F12).model == 0x21);
static_assert(DecodeSignature(0x00000562).family == 5 && DecodeSignature(0x00000562).model == 6);

// Why the page is not complete: no readable total line, fewer or more statements than its total
// calls for, statements without a string. Empty for a complete page. A processor that did not
// run leaves a complete block of empty values and is no problem here.
[[nodiscard]] std::vector<std::string> PageProblems(const PageText& page, const PageFields& fields);

// The page as one JSON object: title, total, cpus, statements_without_string.
[[nodiscard]] nlohmann::ordered_json PageJson(const PageText& page, const PageFields& fields);

// The numbers of the processors that did not run, for the reports.
[[nodiscard]] std::vector<uint64_t> ProcessorsThatDidNotRun(const PageFields& fields);

}  // namespace zorvane::tool
