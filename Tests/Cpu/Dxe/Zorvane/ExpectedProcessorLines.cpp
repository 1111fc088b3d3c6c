#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zorvane::test {
namespace {

constexpr uint64_t kHzPerMhz = 1'000'000;
constexpr uint64_t kBusClockMhz = 100;
constexpr uint64_t kSampleMicroseconds = 100;
constexpr size_t kRowBytes = 100;

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (const char16_t character : text) {
    narrow.push_back(character < 0x80 ? static_cast<char>(character) : '?');
  }
  return narrow;
}

std::u16string ExpectedProcessorNumber(uint64_t number) {
  return Widen(std::to_string(number).substr(0, 4));
}

std::u16string ExpectedHex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return Widen(text);
}

std::u16string ExpectedDecimal8(uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08llu", static_cast<unsigned long long>(value));
  return Widen(std::string(text).substr(0, 8));
}

std::u16string ExpectedLlcText(const sim::MachineDescription& description) {
  if (!description.platform_records.platform_info_present) {
    return u"0.0";
  }
  switch ((description.llc_register >> 9) & 7) {
    case 0:
    case 4:
      return u"2.5";
    case 1:
      return u"1.0";
    case 2:
      return u"1.5";
    case 3:
      return u"2.0";
    default:
      return u"0.0";
  }
}

// The measurement, with the counters' own arithmetic. Each sample is one DelayMicroseconds(100):
// it waits until the TSC has passed its start by ticks = frequency x 100 / 10^6, pausing 1 us
// at a time, so with a TSC at a whole-MHz rate every sample lasts the same E microseconds, the
// first whole number of microseconds whose TSC ticks exceed that. Over E microseconds MPERF
// advances E x ratio x 100 ticks and APERF E x ratio x effective percent (both whole MHz rates).
// The first processor to run (the bootstrap processor) measures the reference; a reference of
// 0 is measured again by the next processor, and while it stays 0 the line shows 0. Then
// percent = min(APERF, reference) x 100 / reference and MHz = core MHz x percent / 100, both
// truncating. (For equal E the E cancels: percent = min(100, ratio x effective / bsp ratio).)
std::vector<uint64_t> ExpectedActualFrequenciesMhz(const sim::MachineDescription& description,
                                                   uint64_t tsc_frequency_used_hz) {
  const uint64_t tsc_hz = description.tsc_frequency_hz;
  EXPECT_EQ(tsc_hz % kHzPerMhz, 0u) << "the expectation needs a whole-MHz TSC";
  const uint64_t tsc_mhz = tsc_hz / kHzPerMhz;
  const uint64_t wait_ticks = tsc_frequency_used_hz * kSampleMicroseconds / kHzPerMhz;
  const uint64_t sample_us = wait_ticks / tsc_mhz + 1;

  // Run order: the bootstrap processor, then the enabled application processors by number.
  std::vector<size_t> run_order;
  for (size_t n = 0; n < description.processors.size(); ++n) {
    if (n == 0 || description.processors[n].enabled) {
      run_order.push_back(n);
    }
  }

  std::vector<uint64_t> frequencies(description.processors.size(), 0);
  uint64_t reference = 0;
  for (const size_t n : run_order) {
    const sim::ProcessorDescription& processor = description.processors[n];
    if (reference == 0) {
      reference = sample_us * processor.nominal_ratio * kBusClockMhz;
    }
    const uint64_t actual = sample_us * processor.nominal_ratio * processor.effective_percent;
    if (reference == 0) {
      frequencies[n] = 0;
      continue;
    }
    const uint64_t percent = std::min(actual, reference) * 100 / reference;
    frequencies[n] = processor.nominal_ratio * kBusClockMhz * percent / 100;
  }
  return frequencies;
}

std::vector<ProcessorLines> ExpectedProcessorRows(const sim::MachineDescription& description,
                                                  uint64_t tsc_frequency_used_hz) {
  const std::vector<uint64_t> actual =
      ExpectedActualFrequenciesMhz(description, tsc_frequency_used_hz);
  std::vector<ProcessorLines> rows;
  for (size_t n = 0; n < description.processors.size(); ++n) {
    const sim::ProcessorDescription& processor = description.processors[n];
    ProcessorLines lines;
    for (size_t table = 0; table < kTableCount; ++table) {
      lines[table] = kTablePrefixes[table];
    }
    if (n == 0 || processor.enabled) {
      lines[kCpuNameTable] += ExpectedProcessorNumber(n);
      lines[kPlatformIdTable] += ExpectedHex(processor.platform_id, 16);
      lines[kSteppingTable] += ExpectedHex(processor.cpuid_signature & 0xF, 1);
      lines[kMicrocodeTable] += ExpectedHex(processor.microcode_revision, 8);
      lines[kCpuidTable] += ExpectedHex(processor.cpuid_signature, 8);
      lines[kCoreFreqTable] += ExpectedDecimal8(processor.nominal_ratio * kBusClockMhz);
      lines[kActualFreqTable] += ExpectedDecimal8(actual[n]);
      lines[kLlcSizeTable] += ExpectedLlcText(description);
    }
    rows.push_back(lines);
  }
  return rows;
}

std::u16string RowText(std::span<const std::byte> table, size_t row) {
  if ((row + 1) * kRowBytes > table.size()) {
    ADD_FAILURE() << "row " << row << " lies beyond the table's " << table.size() << " bytes";
    return u"";
  }
  std::u16string text;
  for (size_t offset = row * kRowBytes; offset < (row + 1) * kRowBytes; offset += 2) {
    char16_t character;
    std::memcpy(&character, table.data() + offset, sizeof character);
    if (character == u'\0') {
      return text;
    }
    text.push_back(character);
  }
  ADD_FAILURE() << "row " << row << " has no NUL within its 100 bytes";
  return u"";
}

}  // namespace zorvane::test
