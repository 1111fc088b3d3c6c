// Every pool allocation of a boot of the default machine, failed one at a time: for every k up to
// the number of allocations a fault-free boot makes, a boot whose k-th AllocatePool fails. Each
// such boot must go on and leave one of the outcomes the driver's rules allow, with the report
// that rule gives, no crash, no pool misuse and nothing left behind but the TSC cell (the HII
// database's copies are host memory). The outcome is read from what the boot left, never from
// which buffer the allocation was; the sweep as a whole must show the outcomes in start-up's order
// and lose every line of the page to exactly one failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Simulator/Description/DefaultMachine.h"
#include "Simulator/Machine/Machine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

namespace zorvane::test {
namespace {

constexpr size_t kTscCellBytes = 8;
constexpr size_t kActualFreqPosition = 6;  // of the eight lines of a processor block
constexpr size_t kLinesPerProcessor = kTableCount;

// What a boot with one failed allocation may leave, in the order start-up meets the steps.
enum class Outcome {
  kNoTscFrequency,        // start-up keeps no TSC frequency: every actual frequency reads 0
  kNoPage,                // the collection pass or the registration stops: no package list
  kStoredContentOnly,     // page population has no opcode buffer: the page as stored
  kLineWithoutString,     // one line's string could not be made: its statement has prompt 0
  kLineWithoutStatement,  // the start buffer could not grow: one statement is missing
  kSectionNotUpdated,     // the form update could not run: the total line, no statements
  kUnexpected,
};

constexpr const char* kOutcomeNames[] = {
    "no TSC frequency",       "no page",           "stored content only", "line without string",
    "line without statement", "section not updated", "unexpected"};

// The report each rule gives, and whether the TSC cell start-up installs stays behind.
struct Rule {
  std::vector<std::vector<std::string>> reports;  // the assertion texts, one of these lists
  bool tsc_cell_kept = true;
};

Rule RuleOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNoTscFrequency:
      return {{{"!EFI_ERROR (Status)"}}, false};
    case Outcome::kStoredContentOnly:
      return {{{"StartOpCodeHandle != ((void *) 0)"}, {"EndOpCodeHandle != ((void *) 0)"}}};
    case Outcome::kLineWithoutStatement:
      return {{{"Buffer != ((void *) 0)"}}};
    case Outcome::kNoPage:
      // The collection pass stops silently (an allocation fails without a report); a failed
      // registration says so once.
      return {{{}, {"page not registered"}}};
    case Outcome::kLineWithoutString:
    case Outcome::kSectionNotUpdated:
      return {{{}}};
    case Outcome::kUnexpected:
      break;
  }
  return {};
}

// The page a fault-free boot leaves, and its variant without a TSC frequency.
struct FullPage {
  std::u16string total_line;
  std::vector<std::optional<std::u16string>> lines;
  std::vector<std::optional<std::u16string>> lines_without_frequency;
  uint64_t allocations = 0;
};

// The page as the boot left it, read without judging it: the total line and the text of every
// statement's prompt in en-US (nullopt for prompt 0).
struct ShownPage {
  bool registered = false;
  std::string error;
  std::u16string total_line;
  std::vector<std::optional<std::u16string>> lines;
};

ShownPage ReadShownPage(const sim::SimulatedHiiDatabase& hii) {
  ShownPage shown;
  const PageSection section = ReadPageSection(hii);
  shown.registered = section.handle != nullptr;
  shown.error = section.error;
  if (!shown.registered || !shown.error.empty()) {
    return shown;
  }
  shown.total_line = hii.GetString(section.handle, kTotalLineStringId, "en-US").value_or(u"?");
  for (const TextStatement& statement : section.statements) {
    if (statement.prompt == 0) {
      shown.lines.emplace_back(std::nullopt);
    } else {
      shown.lines.emplace_back(
          hii.GetString(section.handle, statement.prompt, "en-US").value_or(u"<no string>"));
    }
  }
  return shown;
}

// Which outcome the page shows. `line` is the page line concerned: 0 the total line, n the n-th
// statement.
struct Observed {
  Outcome outcome = Outcome::kUnexpected;
  size_t line = 0;
};

Observed Classify(const ShownPage& shown, const FullPage& full) {
  if (!shown.registered) {
    return {Outcome::kNoPage};
  }
  if (!shown.error.empty()) {
    return {Outcome::kUnexpected};
  }
  const bool total_shown = shown.total_line == full.total_line;
  if (shown.lines.empty()) {
    if (shown.total_line.empty()) {
      return {Outcome::kStoredContentOnly};
    }
    return {total_shown ? Outcome::kSectionNotUpdated : Outcome::kUnexpected};
  }
  if (shown.lines.size() == full.lines.size()) {
    if (shown.total_line.empty() && shown.lines == full.lines) {
      return {Outcome::kLineWithoutString, 0};
    }
    if (!total_shown) {
      return {Outcome::kUnexpected};
    }
    if (shown.lines == full.lines_without_frequency) {
      return {Outcome::kNoTscFrequency};
    }
    const auto differs =
        std::mismatch(shown.lines.begin(), shown.lines.end(), full.lines.begin()).first;
    if (differs != shown.lines.end() && !differs->has_value()) {
      auto with_string = shown.lines;
      const size_t index = static_cast<size_t>(differs - shown.lines.begin());
      with_string[index] = full.lines[index];
      if (with_string == full.lines) {
        return {Outcome::kLineWithoutString, index + 1};
      }
    }
    return {Outcome::kUnexpected};
  }
  if (total_shown && shown.lines.size() + 1 == full.lines.size()) {
    const size_t index = static_cast<size_t>(
        std::mismatch(shown.lines.begin(), shown.lines.end(), full.lines.begin()).first -
        shown.lines.begin());
    auto without = full.lines;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(index));
    if (shown.lines == without) {
      return {Outcome::kLineWithoutStatement, index + 1};
    }
  }
  return {Outcome::kUnexpected};
}

// The page an outcome leaves, for the full check of its bytes and of both languages.
ExpectedPage PageOf(const Observed& observed, const FullPage& full) {
  ExpectedPage page{full.total_line, full.total_line, full.lines};
  switch (observed.outcome) {
    case Outcome::kNoTscFrequency:
      page.lines = full.lines_without_frequency;
      break;
    case Outcome::kStoredContentOnly:
      page = {u"", u"", {}};
      break;
    case Outcome::kLineWithoutString:
      if (observed.line == 0) {
        page.total_line_en = page.total_line_fr = u"";
      } else {
        page.lines[observed.line - 1] = std::nullopt;
      }
      break;
    case Outcome::kLineWithoutStatement:
      page.lines.erase(page.lines.begin() + static_cast<std::ptrdiff_t>(observed.line - 1));
      break;
    case Outcome::kSectionNotUpdated:
      page.lines.clear();
      break;
    case Outcome::kNoPage:
    case Outcome::kUnexpected:
      break;
  }
  return page;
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

FullPage FaultFreePage(const sim::DriverModule& driver) {
  sim::Machine machine(DefaultMachineFailing(std::nullopt));
  const sim::BootResult boot = machine.BootDriver(driver);
  EXPECT_EQ(boot.status, EFI_SUCCESS);
  EXPECT_EQ(boot.pool.failed_allocations, 0u);

  FullPage full;
  full.allocations = boot.pool.allocation_calls;
  full.total_line = TotalLine(machine.Description().processors.size());
  full.lines = PageLines(
      ExpectedProcessorRows(machine.Description(), *machine.Firmware().TscFrequencyEntry()));
  // Without a TSC frequency no delay waits, so nothing can be measured: every actual frequency
  // reads 0.
  full.lines_without_frequency = full.lines;
  for (size_t line = kActualFreqPosition; line < full.lines.size(); line += kLinesPerProcessor) {
    full.lines_without_frequency[line] =
        std::u16string(kTablePrefixes[kActualFreqTable]) + ExpectedDecimal8(0);
  }
  ExpectProcessorPage(machine.Hii(), ExpectedPage{full.total_line, full.total_line, full.lines});
  return full;
}

// Checks the boot that failed allocation k against the rule of the outcome it shows.
Observed ExpectAllowedOutcome(const FullPage& full, sim::Machine& machine,
                              const sim::BootResult& boot) {
  EXPECT_EQ(boot.status, EFI_SUCCESS);
  EXPECT_EQ(boot.pool.failed_allocations, 1u);
  EXPECT_TRUE(boot.pool_errors.empty());
  EXPECT_TRUE(boot.hardware_faults.empty());

  const Observed observed = Classify(ReadShownPage(machine.Hii()), full);
  SCOPED_TRACE(std::string("outcome: ") + kOutcomeNames[static_cast<size_t>(observed.outcome)] +
               ", line " + std::to_string(observed.line));
  if (observed.outcome == Outcome::kUnexpected) {
    ADD_FAILURE() << "the page is none of the allowed outcomes";
    return observed;
  }
  const Rule rule = RuleOf(observed.outcome);
  const std::vector<std::string> reports = AssertionsIn(boot.uart_output);
  EXPECT_NE(std::find(rule.reports.begin(), rule.reports.end(), reports), rule.reports.end())
      << "reports:\n" << boot.uart_output;
  if (rule.tsc_cell_kept) {
    EXPECT_EQ(boot.leaks.size(), 1u);
    EXPECT_TRUE(boot.leaks.size() == 1 && boot.leaks[0].size == kTscCellBytes)
        << "only the TSC cell stays behind";
    EXPECT_TRUE(machine.Firmware().TscFrequencyEntry().has_value());
  } else {
    EXPECT_TRUE(boot.leaks.empty());
    EXPECT_FALSE(machine.Firmware().TscFrequencyEntry().has_value());
  }
  if (observed.outcome == Outcome::kNoPage) {
    ExpectNoProcessorPage(machine.Hii());
  } else {
    ExpectProcessorPage(machine.Hii(), PageOf(observed, full));
  }
  return observed;
}

// The outcomes in allocation order, and each boot's check.
TEST(ImageEntryAllocationSweepTest, EveryFailedAllocationLeavesAnAllowedOutcomeInStartUpOrder) {
  const sim::DriverModule driver(sim::DriverModule::DefaultPath());
  const FullPage full = FaultFreePage(driver);
  ASSERT_GT(full.allocations, 0u);

  std::vector<Observed> sweep;
  for (uint64_t k = 1; k <= full.allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(full.allocations) +
                 " failed");
    sim::Machine machine(DefaultMachineFailing(k));
    const sim::BootResult boot = machine.BootDriver(driver);
    ASSERT_FALSE(boot.aborted) << *boot.aborted;
    sweep.push_back(ExpectAllowedOutcome(full, machine, boot));
    if (::testing::Test::HasFailure()) {
      return;  // one failing allocation tells the story; the rest would repeat it
    }
  }

  // Start-up's TSC cell is the first allocation and the only one without a frequency after it.
  EXPECT_EQ(sweep.front().outcome, Outcome::kNoTscFrequency);
  EXPECT_EQ(std::count_if(sweep.begin(), sweep.end(),
                          [](const Observed& o) { return o.outcome == Outcome::kNoTscFrequency; }),
            1);
  // Then the steps in start-up's order: collection pass and registration, page population's
  // buffers, the lines one by one, the form update.
  auto rank = [](const Observed& o) {
    return std::min(static_cast<int>(o.outcome), static_cast<int>(Outcome::kLineWithoutString)) +
           (o.outcome == Outcome::kSectionNotUpdated ? 1 : 0);
  };
  EXPECT_TRUE(std::is_sorted(sweep.begin(), sweep.end(),
                             [&](const Observed& a, const Observed& b) { return rank(a) < rank(b); }))
      << "outcomes out of start-up's order";
  for (Outcome outcome : {Outcome::kNoPage, Outcome::kStoredContentOnly,
                          Outcome::kLineWithoutStatement, Outcome::kSectionNotUpdated}) {
    EXPECT_TRUE(std::any_of(sweep.begin(), sweep.end(),
                            [&](const Observed& o) { return o.outcome == outcome; }))
        << "no allocation ends in: " << kOutcomeNames[static_cast<size_t>(outcome)];
  }

  // Every line, the total line first, loses its string to exactly one failure, in page order;
  // a statement goes missing only right after its own string was made.
  std::vector<size_t> lines_without_string;
  for (size_t index = 0; index < sweep.size(); ++index) {
    if (sweep[index].outcome == Outcome::kLineWithoutString) {
      lines_without_string.push_back(sweep[index].line);
    } else if (sweep[index].outcome == Outcome::kLineWithoutStatement) {
      ASSERT_GT(index, 0u);
      EXPECT_EQ(sweep[index - 1].outcome, Outcome::kLineWithoutString);
      EXPECT_EQ(sweep[index - 1].line, sweep[index].line) << "allocation " << index + 1;
    }
  }
  std::vector<size_t> every_line(full.lines.size() + 1);
  for (size_t line = 0; line < every_line.size(); ++line) {
    every_line[line] = line;
  }
  EXPECT_EQ(lines_without_string, every_line);

  // One allocation past the sweep fails nothing: the sweep covered every allocation.
  sim::Machine past_the_end(DefaultMachineFailing(full.allocations + 1));
  const sim::BootResult boot = past_the_end.BootDriver(driver);
  EXPECT_EQ(boot.pool.failed_allocations, 0u);
  EXPECT_EQ(boot.pool.allocation_calls, full.allocations);
}

}  // namespace
}  // namespace zorvane::test
