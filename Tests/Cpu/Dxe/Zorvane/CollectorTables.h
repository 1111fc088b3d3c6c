// The eight CpuStringTables as the collector finds them, owned by the test: every row holding its
// table's prefix, as the collection pass writes them (the collector writes its values behind the
// prefixes), followed by a guard of sentinel characters that must stay untouched.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"

namespace zorvane::test {

class CollectorTables {
 public:
  // Points the driver's table globals here and sets mNumberofCpus to `rows`.
  explicit CollectorTables(size_t rows);
  ~CollectorTables();
  CollectorTables(const CollectorTables&) = delete;
  CollectorTables& operator=(const CollectorTables&) = delete;

  // The row's text behind its prefix ("" while the collector has not written it); a row whose
  // prefix was overwritten fails the test.
  [[nodiscard]] std::u16string Row(TableIndex table, size_t row) const;
  [[nodiscard]] bool RowsUnwritten(size_t row) const;  // in every table: the prefix alone
  [[nodiscard]] bool GuardsIntact() const;

 private:
  size_t rows_;
  std::array<std::vector<char16_t>, kTableCount> storage_;
};

// CollectProcessorRecord on processor `processor`, as StartupAllAPs would run it there.
void CollectOn(uint32_t processor);

}  // namespace zorvane::test
