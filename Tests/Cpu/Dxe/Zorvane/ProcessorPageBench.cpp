/*
 * Registers the page's packages on a simulated machine with one processor and fills the module
 * globals with made-up lines, so that page population can be tested without a collection pass.
 * SetUpTables puts each line both in rows_, from which FullPage derives the expected page, and in
 * tables_, which the globals point into. The bench owns those buffers, so it must outlive whatever
 * reads the globals.
 */
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageBench.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Library/UefiHiiLib/HiiLib.h"

namespace zorvane::test {

namespace {

// Row n starts at character n * 50, row 2 at 100. The copy into a row checks no length, so a line
// must stay shorter than this to keep a terminating zero.
constexpr size_t kRowCharacters = 50;

// The table globals in TableIndex (allocation) order.
CHAR16** const kTableGlobals[kTableCount] = {
    &mCpuNameTable,   &mPlatformIdTable, &mSteppingTable,   &mMicrocodeTable,
    &mCpuidTable,     &mCoreFreqTable,   &mActualFreqTable, &mLlcSizeTable,
};

std::u16string Widen(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// machine_ is declared before handle_ and so is built first; the registration needs its database.
ProcessorPageBench::ProcessorPageBench(const UINT8* strings_blob)
    : machine_(TestMachineDescription({TestProcessor(20)})),
      handle_(RegisterPackages(&ProcessorFormSetGuid, nullptr, strings_blob, ProcessorFormBlob,
                               static_cast<const UINT8*>(nullptr))) {
  EXPECT_NE(handle_, nullptr);
}

ProcessorPageBench::ProcessorPageBench(size_t processors, const UINT8* strings_blob)
    : ProcessorPageBench(strings_blob) {
  SetUpTables(processors);
}

void ProcessorPageBench::SetUpTables(size_t processors, const std::string& round) {
  mNumberofCpus = processors;
  rows_.assign(processors, {});
  for (size_t table = 0; table < kTableCount; ++table) {
    tables_[table].assign(processors * kRowCharacters, u'\0');
    for (size_t n = 0; n < processors; ++n) {
      // Processor 2 in round "b" gets the table's prefix followed by "b#2".
      rows_[n][table] = kTablePrefixes[table] + Widen(round + "#" + std::to_string(n));
      std::copy(rows_[n][table].begin(), rows_[n][table].end(),
                tables_[table].begin() + static_cast<std::ptrdiff_t>(n * kRowCharacters));
    }
    *kTableGlobals[table] = tables_[table].data();
  }
  total_line_ = TotalLine(processors);
  total_line_.resize(kRowCharacters, u'\0');
  mTotalCpuString = total_line_.data();
}

ExpectedPage ProcessorPageBench::FullPage() const {
  // Built afresh because total_line_ is padded with zeros to 50 characters and would not compare
  // equal.
  const std::u16string total = TotalLine(rows_.size());
  return {total, total, PageLines(rows_)};
}

std::vector<uint8_t> ProcessorPageBench::Exported() {
  return Hii().Export(handle_).value_or(std::vector<uint8_t>{});
}

std::array<uint64_t, std::size(kHiiOperations)> ProcessorPageBench::HiiCalls() {
  std::array<uint64_t, std::size(kHiiOperations)> calls{};
  for (size_t index = 0; index < calls.size(); ++index) {
    // Counts include the bench's own registration, so a test compares two snapshots.
    calls[index] = Hii().CallCount(kHiiOperations[index]);
  }
  return calls;
}

}  // namespace zorvane::test
