// The eight CpuStringTables as the collector finds them, owned by the test: empty rows (the
// collector only appends) followed by a guard of sentinel characters that must stay untouched.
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

  [[nodiscard]] std::u16string Row(TableIndex table, size_t row) const;
  [[nodiscard]] bool RowsEmpty(size_t row) const;  // in every table
  [[nodiscard]] bool GuardsIntact() const;

 private:
  size_t rows_;
  std::array<std::vector<char16_t>, kTableCount> storage_;
};

// CollectProcessorRecord on processor `processor`, as StartupAllAPs would run it there.
void CollectOn(uint32_t processor);

}  // namespace zorvane::test
