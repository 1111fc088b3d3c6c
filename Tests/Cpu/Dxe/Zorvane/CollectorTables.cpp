#include "Tests/Cpu/Dxe/Zorvane/CollectorTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorCollector.h"
#include "Simulator/Hardware/ExecutionContext.h"

namespace zorvane::test {
namespace {

constexpr size_t kRowCharacters = 50;
// Three rows' worth of sentinels behind the last row, where a stray write lands.
constexpr size_t kGuardCharacters = 3 * kRowCharacters;
constexpr char16_t kGuardSentinel = 0xA5A5;

std::u16string_view Prefix(size_t table) { return kTablePrefixes[table]; }

std::array<CHAR16**, kTableCount> TableGlobals() {
  return {&mCpuNameTable, &mPlatformIdTable, &mSteppingTable, &mMicrocodeTable,
          &mCpuidTable,   &mCoreFreqTable,   &mActualFreqTable, &mLlcSizeTable};
}

}  // namespace

CollectorTables::CollectorTables(size_t rows) : rows_(rows) {
  const auto globals = TableGlobals();
  for (size_t table = 0; table < kTableCount; ++table) {
    storage_[table].assign(rows * kRowCharacters + kGuardCharacters, kGuardSentinel);
    for (size_t row = 0; row < rows; ++row) {
      char16_t* begin = storage_[table].data() + row * kRowCharacters;
      std::fill(begin, begin + kRowCharacters, u'\0');
      std::copy(Prefix(table).begin(), Prefix(table).end(), begin);
    }
    *globals[table] = storage_[table].data();
  }
  mNumberofCpus = rows;
}

CollectorTables::~CollectorTables() {
  for (CHAR16** global : TableGlobals()) {
    *global = nullptr;
  }
  mNumberofCpus = 0;
}

std::u16string CollectorTables::Row(TableIndex table, size_t row) const {
  const char16_t* begin = storage_[table].data() + row * kRowCharacters;
  const std::u16string line(begin, std::find(begin, begin + kRowCharacters, u'\0'));
  EXPECT_TRUE(line.starts_with(Prefix(table))) << "row " << row << " of table " << table;
  return line.starts_with(Prefix(table)) ? line.substr(Prefix(table).size()) : line;
}

bool CollectorTables::RowsUnwritten(size_t row) const {
  for (size_t table = 0; table < kTableCount; ++table) {
    const char16_t* begin = storage_[table].data() + row * kRowCharacters;
    if (std::u16string_view(begin, kRowCharacters).substr(Prefix(table).size()) !=
        std::u16string(kRowCharacters - Prefix(table).size(), u'\0')) {
      return false;
    }
  }
  return true;
}

bool CollectorTables::GuardsIntact() const {
  for (const std::vector<char16_t>& table : storage_) {
    for (size_t offset = 0; offset < kGuardCharacters; ++offset) {
      if (table[rows_ * kRowCharacters + offset] != kGuardSentinel) {
        return false;
      }
    }
  }
  return true;
}

void CollectOn(uint32_t processor) {
  sim::ScopedExecutingProcessor executing(processor);
  CollectProcessorRecord(nullptr);
}

}  // namespace zorvane::test
