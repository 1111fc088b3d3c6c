#include "Tests/Cpu/Dxe/Zorvane/CollectorTables.h"

#include <algorithm>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorCollector.h"
#include "Simulator/Hardware/ExecutionContext.h"

namespace zorvane::test {
namespace {

constexpr size_t kRowCharacters = 50;
// Three rows' worth of sentinels behind the last row. Each guard row starts with a NUL, as an
// empty row would, so that a stray append lands on the sentinels instead of running on.
constexpr size_t kGuardCharacters = 3 * kRowCharacters;
constexpr char16_t kGuardSentinel = 0xA5A5;

char16_t GuardCharacter(size_t guard_offset) {
  return guard_offset % kRowCharacters == 0 ? u'\0' : kGuardSentinel;
}

std::array<CHAR16**, kTableCount> TableGlobals() {
  return {&mCpuNameTable, &mPlatformIdTable, &mSteppingTable, &mMicrocodeTable,
          &mCpuidTable,   &mCoreFreqTable,   &mActualFreqTable, &mLlcSizeTable};
}

}  // namespace

CollectorTables::CollectorTables(size_t rows) : rows_(rows) {
  const auto globals = TableGlobals();
  for (size_t table = 0; table < kTableCount; ++table) {
    storage_[table].assign(rows * kRowCharacters + kGuardCharacters, u'\0');
    for (size_t offset = 0; offset < kGuardCharacters; ++offset) {
      storage_[table][rows * kRowCharacters + offset] = GuardCharacter(offset);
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
  return std::u16string(begin, std::find(begin, begin + kRowCharacters, u'\0'));
}

bool CollectorTables::RowsEmpty(size_t row) const {
  for (size_t table = 0; table < kTableCount; ++table) {
    const auto begin = storage_[table].begin() + static_cast<std::ptrdiff_t>(row * kRowCharacters);
    if (std::any_of(begin, begin + kRowCharacters, [](char16_t c) { return c != u'\0'; })) {
      return false;
    }
  }
  return true;
}

bool CollectorTables::GuardsIntact() const {
  for (const std::vector<char16_t>& table : storage_) {
    for (size_t offset = 0; offset < kGuardCharacters; ++offset) {
      if (table[rows_ * kRowCharacters + offset] != GuardCharacter(offset)) {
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
