// The whole page, end to end: the driver module booted on simulated machines that the tests
// describe, the page read back from the HII database by its form set GUID.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Simulator/Machine/Machine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"
#include "Tests/Cpu/Dxe/Zorvane/VariedMachine.h"

namespace zorvane::test {
namespace {

constexpr size_t kTscCellBytes = 8;
constexpr EFI_STRING_ID kHighestStringId = 0xFFFF;

// A varied machine with at most one processor disabled.
sim::MachineDescription PageMachine(size_t count, std::optional<size_t> disabled) {
  sim::MachineDescription description = VariedMachine("page test machine", count);
  if (disabled) {
    description.processors.at(*disabled).enabled = false;
  }
  return description;
}

// A boot that went as it should: success, nothing left behind but the TSC cell that start-up
// installed in the configuration table, no misuse of the pool, no assertion report.
void ExpectCleanBoot(sim::Machine& machine, const sim::BootResult& result) {
  EXPECT_EQ(result.status, EFI_SUCCESS);
  EXPECT_FALSE(result.aborted) << *result.aborted;
  EXPECT_TRUE(result.pool_errors.empty());
  EXPECT_EQ(result.breakpoints, 0u);
  EXPECT_EQ(result.uart_output.find("ASSERT"), std::string::npos) << result.uart_output;
  ASSERT_EQ(result.leaks.size(), 1u);
  EXPECT_EQ(result.leaks[0].size, kTscCellBytes);
  EXPECT_TRUE(machine.Firmware().TscFrequencyEntry());
}

struct PageCase {
  const char* name;
  size_t processors;
  std::optional<size_t> disabled;
};

void PrintTo(const PageCase& page, std::ostream* out) { *out << page.name; }

class ProcessorPageBootTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ProcessorPageBootTest, PageShowsEveryProcessorInBothLanguages) {
  const PageCase& page = GetParam();
  const sim::DriverModule driver(sim::DriverModule::DefaultPath());
  sim::Machine machine(PageMachine(page.processors, page.disabled));

  const sim::BootResult result = machine.BootDriver(driver);
  ExpectCleanBoot(machine, result);

  const std::vector<ProcessorLines> rows =
      ExpectedProcessorRows(machine.Description(), *machine.Firmware().TscFrequencyEntry());
  if (page.disabled) {
    // Only the prefixes: its collector never ran.
    EXPECT_EQ(rows[*page.disabled][kCpuNameTable], u"CPU");
  }
  ExpectProcessorPage(machine.Hii(), ExpectedPage{.total_line_en = TotalLine(page.processors),
                                                  .total_line_fr = TotalLine(page.processors),
                                                  .lines = PageLines(rows)});
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ProcessorPageBootTest,
    ::testing::Values(PageCase{"OneProcessor", 1, std::nullopt},
                      PageCase{"TwoProcessorsSecondDisabled", 2, 1},
                      PageCase{"NinetySixProcessorsOneDisabled", 96, 37},
                      PageCase{"ThousandTwentyFourProcessorsLastDisabled", 1024, 1023}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// 8,200 processors want 65,600 new strings, but 16-bit ids end at 0xFFFF and the stored strings
// hold 1 to 7: the last lines get no string. Their statements are still there, with prompt 0,
// and everything else is as on a smaller machine.
TEST(ProcessorPageBootTest, StringIdsRunOutAndTheLastLinesCarryPromptZero) {
  constexpr size_t kProcessors = 8200;
  const sim::DriverModule driver(sim::DriverModule::DefaultPath());
  sim::Machine machine(PageMachine(kProcessors, std::nullopt));

  const sim::BootResult result = machine.BootDriver(driver);
  ExpectCleanBoot(machine, result);

  std::vector<std::optional<std::u16string>> lines = PageLines(
      ExpectedProcessorRows(machine.Description(), *machine.Firmware().TscFrequencyEntry()));
  constexpr size_t kNewIds = kHighestStringId - kHighestStoredStringId;
  ASSERT_GT(lines.size(), kNewIds);
  for (size_t index = kNewIds; index < lines.size(); ++index) {
    lines[index] = std::nullopt;
  }
  ExpectProcessorPage(machine.Hii(), ExpectedPage{.total_line_en = TotalLine(kProcessors),
                                                  .total_line_fr = TotalLine(kProcessors),
                                                  .lines = lines});
}

}  // namespace
}  // namespace zorvane::test
