// The processor lines a machine description should produce, computed from the description alone
// (and the TSC frequency the driver's start-up settled on), independently of the driver's code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Simulator/Description/MachineDescription.h"

namespace zorvane::test {

// The eight tables in the order the collection pass allocates (and frees) them.
enum TableIndex : size_t {
  kCpuNameTable,
  kPlatformIdTable,
  kSteppingTable,
  kMicrocodeTable,
  kCpuidTable,
  kCoreFreqTable,
  kActualFreqTable,
  kLlcSizeTable,
  kTableCount,
};

inline constexpr std::array<const char16_t*, kTableCount> kTablePrefixes = {
    u"CPU",           u"PlatformID: ",       u"Stepping: ",
    u"MicroCodeRev: ", u"CPUID: ",            u"CpuCoreFreq (MHz): ",
    u"ActualCpuFreq (MHz): ", u"LLC Size (MB): ",
};
inline constexpr const char* kTableNames[kTableCount] = {
    "mCpuNameTable", "mPlatformIdTable", "mSteppingTable",   "mMicrocodeTable",
    "mCpuidTable",   "mCoreFreqTable",   "mActualFreqTable", "mLlcSizeTable",
};

using ProcessorLines = std::array<std::u16string, kTableCount>;

// The values alone, as the collector appends them behind the prefixes.
[[nodiscard]] std::u16string ExpectedProcessorNumber(uint64_t number);
[[nodiscard]] std::u16string ExpectedHex(uint64_t value, int digits);
[[nodiscard]] std::u16string ExpectedDecimal8(uint64_t value);
[[nodiscard]] std::u16string ExpectedLlcText(const sim::MachineDescription& description);

// The frequency the actual-frequency line shows for each processor, in MHz (0 for a processor
// that never runs the collector).
[[nodiscard]] std::vector<uint64_t> ExpectedActualFrequenciesMhz(
    const sim::MachineDescription& description, uint64_t tsc_frequency_used_hz);

// Every row of every table, prefixes included; a disabled processor's rows hold the prefixes
// only.
[[nodiscard]] std::vector<ProcessorLines> ExpectedProcessorRows(
    const sim::MachineDescription& description, uint64_t tsc_frequency_used_hz);

// Row n of a table block as the pool releases it: mNumberofCpus rows of 100 bytes, each a
// NUL-terminated CHAR16 line. Fails the test (and gives "") for a row without a NUL.
[[nodiscard]] std::u16string RowText(std::span<const std::byte> table, size_t row);

[[nodiscard]] std::string Narrow(const std::u16string& text);

}  // namespace zorvane::test
