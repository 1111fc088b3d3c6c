// What the page population tests run on: a driver test machine with the page's packages
// registered (or a strings blob the test gives), and the module globals that population reads
// (count, total line, tables) set up by the test, every line distinct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

namespace zorvane::test {

// The database operations whose call counts HiiCalls reports, in this order.
inline constexpr sim::HiiOperation kHiiOperations[] = {
    sim::HiiOperation::NewPackageList,     sim::HiiOperation::RemovePackageList,
    sim::HiiOperation::UpdatePackageList,  sim::HiiOperation::ListPackageLists,
    sim::HiiOperation::ExportPackageLists, sim::HiiOperation::NewString,
    sim::HiiOperation::GetString,          sim::HiiOperation::SetString,
    sim::HiiOperation::GetLanguages,
};

class ProcessorPageBench {
 public:
  // The packages registered; the tables are left to SetUpTables.
  explicit ProcessorPageBench(const UINT8* strings_blob = ProcessorStringsBlob);
  // The packages registered and the tables set up for `processors`.
  explicit ProcessorPageBench(size_t processors, const UINT8* strings_blob = ProcessorStringsBlob);
  ProcessorPageBench(const ProcessorPageBench&) = delete;
  ProcessorPageBench& operator=(const ProcessorPageBench&) = delete;

  // The module globals as the collection pass leaves them for `processors`, every line
  // distinct: the table's prefix, then a tag naming the processor (and, for a second
  // population, the round), in zeroed rows and a zeroed total line as the pass allocates them.
  void SetUpTables(size_t processors, const std::string& round = "");

  // The page those globals should make.
  [[nodiscard]] ExpectedPage FullPage() const;
  // The page's package list as the database exports it (empty if it cannot).
  [[nodiscard]] std::vector<uint8_t> Exported();
  [[nodiscard]] std::array<uint64_t, std::size(kHiiOperations)> HiiCalls();

  [[nodiscard]] DriverTestMachine& Machine() { return machine_; }
  [[nodiscard]] sim::SimulatedHiiDatabase& Hii() { return machine_.Hii(); }
  [[nodiscard]] EFI_HII_HANDLE Handle() const { return handle_; }
  [[nodiscard]] EFI_HII_HANDLE* HandleCell() { return &handle_; }

 private:
  DriverTestMachine machine_;
  EFI_HII_HANDLE handle_;
  std::array<std::vector<char16_t>, kTableCount> tables_;
  std::vector<ProcessorLines> rows_;
  std::u16string total_line_;
};

}  // namespace zorvane::test
