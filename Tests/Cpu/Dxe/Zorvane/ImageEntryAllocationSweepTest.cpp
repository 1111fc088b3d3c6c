// Every pool allocation of a boot of the default machine, failed one at a time. The boot makes
// its allocations in an order its algorithms fix: start-up's TSC cell, the collection pass's
// total line, tables and handle cell, the registration list, page population's two opcode
// buffers, then for the total line and for every processor line the private language list of
// the string step (and, for some lines, an enlargement of the start buffer), and last the three
// working buffers of the form update. A boot without faults proves that plan against what the
// pool saw; then each failure must leave the outcome its rule states, with no crash, no pool
// misuse and nothing left behind but the TSC cell (the HII database's copies are host memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Simulator/Machine/DefaultMachine.h"
#include "Simulator/Machine/Machine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/FreedBlocks.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

namespace zorvane::test {
namespace {

enum class Allocation {
  kTscCell,
  kTotalLine,
  kTable,
  kHandleCell,
  kPackageList,
  kStartRecord,
  kStartBuffer,
  kEndRecord,
  kEndBuffer,
  kTotalLineLanguages,
  kLineLanguages,
  kStartBufferGrowth,
  kExportCopy,
  kNewList,
  kScratch,
};

constexpr size_t kTscCellBytes = 8;
constexpr size_t kRowBytes = 100;
constexpr size_t kHandleCellBytes = 8;
constexpr size_t kPackageListBytes = 641;
constexpr size_t kOpCodeRecordBytes = 24;  // Buffer, BufferSize, Position
constexpr size_t kOpCodeBufferGrowth = 512;
constexpr size_t kLabelBytes = 21;
constexpr size_t kLinesPerProcessor = 8;
// "en-US;fr-FR" and its NUL, as GetLanguages reports the page's list; the copy may be larger.
constexpr size_t kLanguageListBytes = 12;

struct PlannedAllocation {
  Allocation what;
  size_t size;
  bool exact = true;  // false: at least `size`
  size_t line = 0;    // kLineLanguages, kStartBufferGrowth: the statement, 0-based in form order
};

// The allocations of one boot in their order, for a machine of `processors` whose list exports
// `export_bytes` before the form update.
std::vector<PlannedAllocation> PlannedAllocations(size_t processors, size_t export_bytes) {
  std::vector<PlannedAllocation> plan = {
      {Allocation::kTscCell, kTscCellBytes},
      {Allocation::kTotalLine, kRowBytes},
  };
  for (size_t table = 0; table < kTableCount; ++table) {
    plan.push_back({Allocation::kTable, processors * kRowBytes});
  }
  plan.push_back({Allocation::kHandleCell, kHandleCellBytes});
  plan.push_back({Allocation::kPackageList, kPackageListBytes});
  plan.push_back({Allocation::kStartRecord, kOpCodeRecordBytes});
  plan.push_back({Allocation::kStartBuffer, kOpCodeBufferGrowth});
  plan.push_back({Allocation::kEndRecord, kOpCodeRecordBytes});
  plan.push_back({Allocation::kEndBuffer, kOpCodeBufferGrowth});
  plan.push_back({Allocation::kTotalLineLanguages, kLanguageListBytes, false});

  // The string step of each line comes before its statement's append, which enlarges the start
  // buffer when the statement does not fit: by the statement's size plus 512 beyond the old
  // capacity.
  size_t capacity = kOpCodeBufferGrowth;
  size_t position = kLabelBytes;
  const size_t lines = processors * kLinesPerProcessor;
  for (size_t line = 0; line < lines; ++line) {
    plan.push_back({Allocation::kLineLanguages, kLanguageListBytes, false, line});
    if (position + kTextStatementLength > capacity) {
      capacity += kTextStatementLength + kOpCodeBufferGrowth;
      plan.push_back({Allocation::kStartBufferGrowth, capacity, true, line});
    }
    position += kTextStatementLength;
  }

  // The new list and the scratch package get the export's size plus the start buffer's use.
  plan.push_back({Allocation::kExportCopy, export_bytes});
  plan.push_back({Allocation::kNewList, export_bytes + position});
  plan.push_back({Allocation::kScratch, export_bytes + position});
  return plan;
}

// The expression texts of the assertion reports in a boot's debug output.
std::vector<std::string> AssertionsIn(const std::string& uart_output) {
  std::vector<std::string> expressions;
  std::istringstream lines(uart_output);
  for (std::string line; std::getline(lines, line);) {
    const size_t separator = line.find("): ");
    if (line.rfind("ASSERT ", 0) == 0 && separator != std::string::npos) {
      expressions.push_back(line.substr(separator + 3));
    }
  }
  return expressions;
}

sim::MachineDescription DefaultMachineFailing(std::optional<uint64_t> allocation) {
  sim::MachineDescription description = sim::DefaultMachineDescription();
  description.faults.fail_allocation = allocation;
  return description;
}

// The default machine booted without a fault: the plan checked against the pool, and the page
// the failures are compared with.
struct Baseline {
  std::vector<PlannedAllocation> plan;
  std::vector<std::optional<std::u16string>> lines;
  std::u16string total_line;
};

const Baseline& FaultFreeBoot() {
  static const Baseline baseline = [] {
    Baseline result;
    const sim::DriverModule driver(sim::DriverModule::DefaultPath());
    sim::Machine machine(DefaultMachineFailing(std::nullopt));
    std::vector<FreedBlock> freed;
    sim::BootOptions options;
    options.pool_observer = FreedBlocks::Into(freed);
    const sim::BootResult boot = machine.BootDriver(driver, options);
    EXPECT_EQ(boot.status, EFI_SUCCESS);

    const size_t processors = machine.Description().processors.size();
    const EFI_HII_HANDLE page = machine.Hii().FindPackageList(kProcessorFormSetGuid);
    EXPECT_NE(page, nullptr);
    const size_t final_export = page ? machine.Hii().Export(page)->size() : 0;
    const size_t added = processors * kLinesPerProcessor * kTextStatementLength;
    result.plan = PlannedAllocations(processors, final_export - added);

    // What the pool saw, in allocation order: every block released, and the TSC cell kept.
    std::vector<std::pair<uint64_t, size_t>> seen;
    for (const FreedBlock& block : freed) {
      seen.emplace_back(block.allocation_number, block.size);
    }
    for (const sim::PoolBlock& block : boot.leaks) {
      seen.emplace_back(block.allocation_number, block.size);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(boot.pool.allocation_calls, result.plan.size());
    EXPECT_EQ(seen.size(), result.plan.size());
    for (size_t index = 0; index < std::min(seen.size(), result.plan.size()); ++index) {
      const PlannedAllocation& planned = result.plan[index];
      EXPECT_EQ(seen[index].first, index + 1);
      EXPECT_TRUE(planned.exact ? seen[index].second == planned.size
                                : seen[index].second >= planned.size)
          << "allocation " << index + 1 << " of kind " << static_cast<int>(planned.what)
          << " has " << seen[index].second << " bytes, planned " << planned.size;
    }

    result.lines = PageLines(
        ExpectedProcessorRows(machine.Description(), *machine.Firmware().TscFrequencyEntry()));
    result.total_line = TotalLine(processors);
    ExpectProcessorPage(machine.Hii(), ExpectedPage{result.total_line, result.total_line,
                                                    result.lines});
    return result;
  }();
  return baseline;
}

TEST(ImageEntryAllocationSweepTest, AFaultFreeBootMakesThePlannedAllocations) {
  const Baseline& baseline = FaultFreeBoot();
  ASSERT_FALSE(baseline.plan.empty());
  EXPECT_EQ(baseline.plan.front().what, Allocation::kTscCell);
  EXPECT_EQ(baseline.plan.back().what, Allocation::kScratch);

  // Behind the 21-byte label, the 62nd statement is the first that does not fit in 512 bytes,
  // and the 127th the first that does not fit in 1032.
  std::vector<std::pair<size_t, size_t>> growths;  // 1-based statement, new capacity
  for (const PlannedAllocation& planned : baseline.plan) {
    if (planned.what == Allocation::kStartBufferGrowth) {
      growths.emplace_back(planned.line + 1, planned.size);
    }
  }
  ASSERT_GE(growths.size(), 2u);
  EXPECT_EQ(growths[0], std::make_pair(size_t{62}, size_t{1032}));
  EXPECT_EQ(growths[1], std::make_pair(size_t{127}, size_t{1552}));
}

// What the rule for a failed allocation leaves.
struct Outcome {
  bool page_registered = true;
  std::optional<ExpectedPage> page;  // when registered
  std::vector<std::string> assertions;
  bool tsc_cell_kept = true;
};

Outcome ExpectedOutcome(const Baseline& baseline, const PlannedAllocation& failed) {
  const ExpectedPage full{baseline.total_line, baseline.total_line, baseline.lines};
  const ExpectedPage stored_content{u"", u"", {}};
  const ExpectedPage total_line_only{baseline.total_line, baseline.total_line, {}};
  switch (failed.what) {
    case Allocation::kTscCell: {
      // Start-up reports it and goes on; without the TSC frequency no delay waits, so no
      // frequency can be measured and every actual frequency reads 0.
      ExpectedPage page = full;
      const std::u16string no_frequency =
          std::u16string(kTablePrefixes[kActualFreqTable]) + ExpectedDecimal8(0);
      for (size_t line = 6; line < page.lines.size(); line += kLinesPerProcessor) {
        page.lines[line] = no_frequency;
      }
      return {true, page, {"!EFI_ERROR (Status)"}, false};
    }
    case Allocation::kTotalLine:
    case Allocation::kTable:
    case Allocation::kHandleCell:
    case Allocation::kPackageList:
      return {false, std::nullopt, {}};
    case Allocation::kStartRecord:
    case Allocation::kStartBuffer:
      return {true, stored_content, {"StartOpCodeHandle != ((void *) 0)"}};
    case Allocation::kEndRecord:
    case Allocation::kEndBuffer:
      return {true, stored_content, {"EndOpCodeHandle != ((void *) 0)"}};
    case Allocation::kTotalLineLanguages: {
      ExpectedPage page = full;
      page.total_line_en = page.total_line_fr = u"";
      return {true, page, {}};
    }
    case Allocation::kLineLanguages: {
      ExpectedPage page = full;
      page.lines[failed.line] = std::nullopt;
      return {true, page, {}};
    }
    case Allocation::kStartBufferGrowth: {
      // The append finds no room and appends nothing; the line's string stays unshown.
      ExpectedPage page = full;
      page.lines.erase(page.lines.begin() + static_cast<std::ptrdiff_t>(failed.line));
      return {true, page, {"Buffer != ((void *) 0)"}};
    }
    case Allocation::kExportCopy:
    case Allocation::kNewList:
    case Allocation::kScratch:
      return {true, total_line_only, {}};
  }
  return {};
}

struct SweepCase {
  const char* name;
  std::vector<Allocation> kinds;
  std::optional<size_t> display_position;  // kLineLanguages: only this line of every block
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.name; }

class ImageEntryAllocationSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ImageEntryAllocationSweep, EachFailedAllocationLeavesTheOutcomeItsRuleStates) {
  const SweepCase& sweep = GetParam();
  const Baseline& baseline = FaultFreeBoot();
  const sim::DriverModule driver(sim::DriverModule::DefaultPath());

  size_t boots = 0;
  for (size_t index = 0; index < baseline.plan.size(); ++index) {
    const PlannedAllocation& planned = baseline.plan[index];
    if (std::find(sweep.kinds.begin(), sweep.kinds.end(), planned.what) == sweep.kinds.end() ||
        (sweep.display_position &&
         planned.line % kLinesPerProcessor != *sweep.display_position)) {
      continue;
    }
    const uint64_t k = index + 1;
    SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
    ++boots;

    sim::Machine machine(DefaultMachineFailing(k));
    const sim::BootResult boot = machine.BootDriver(driver);
    const Outcome expected = ExpectedOutcome(baseline, planned);

    ASSERT_FALSE(boot.aborted) << *boot.aborted;
    EXPECT_EQ(boot.status, EFI_SUCCESS);
    EXPECT_EQ(boot.pool.failed_allocations, 1u);
    EXPECT_TRUE(boot.pool_errors.empty());
    EXPECT_TRUE(boot.hardware_faults.empty());
    EXPECT_EQ(AssertionsIn(boot.uart_output), expected.assertions);
    if (expected.tsc_cell_kept) {
      ASSERT_EQ(boot.leaks.size(), 1u);
      EXPECT_EQ(boot.leaks[0].size, kTscCellBytes);
      EXPECT_EQ(boot.leaks[0].allocation_number, 1u);
    } else {
      EXPECT_TRUE(boot.leaks.empty());
    }

    if (!expected.page_registered) {
      ExpectNoProcessorPage(machine.Hii());
    } else {
      ExpectProcessorPage(machine.Hii(), *expected.page);
    }
    if (::testing::Test::HasFailure()) {
      return;  // one failing allocation tells the story; the rest would repeat it
    }
  }
  EXPECT_GT(boots, 0u) << "the plan has no allocation of this kind";
}

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases = {
      {"TscCell", {Allocation::kTscCell}, std::nullopt},
      {"CollectionPassBuffers",
       {Allocation::kTotalLine, Allocation::kTable, Allocation::kHandleCell},
       std::nullopt},
      {"RegistrationList", {Allocation::kPackageList}, std::nullopt},
      {"OpCodeBuffers",
       {Allocation::kStartRecord, Allocation::kStartBuffer, Allocation::kEndRecord,
        Allocation::kEndBuffer},
       std::nullopt},
      {"TotalLineLanguageList", {Allocation::kTotalLineLanguages}, std::nullopt},
      {"StartBufferGrowth", {Allocation::kStartBufferGrowth}, std::nullopt},
      {"FormUpdateBuffers",
       {Allocation::kExportCopy, Allocation::kNewList, Allocation::kScratch},
       std::nullopt},
  };
  // One case per line of the block, so that the longest part of the sweep runs in pieces.
  static constexpr const char* kLineNames[kLinesPerProcessor] = {
      "NameLine",       "CpuidLine",     "SteppingLine",        "MicrocodeLine",
      "PlatformIdLine", "CoreFreqLine",  "ActualFreqLine",      "LlcSizeLine"};
  for (size_t position = 0; position < kLinesPerProcessor; ++position) {
    cases.push_back({kLineNames[position], {Allocation::kLineLanguages}, position});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    DefaultMachine, ImageEntryAllocationSweep, ::testing::ValuesIn(SweepCases()),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::test
