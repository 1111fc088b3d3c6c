// Page population on the simulated HII database: PublishProcessorPage called directly, with the
// page's packages registered and the module globals (count, total line, tables) set up by the
// test, and the page read back as the browser shows it.
#include "Cpu/Dxe/Zorvane/ProcessorPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageBench.h"
#include "Tests/Cpu/Dxe/Zorvane/ProcessorPageReadBack.h"

namespace zorvane::test {
namespace {

using sim::HiiOperation;

TEST(ProcessorPageTest, EveryLineBecomesAStatementInDisplayOrderInOneFormUpdate) {
  for (const size_t processors : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    ProcessorPageBench bench;
    bench.SetUpTables(processors);
    const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;

    EXPECT_EQ(PublishProcessorPage(bench.HandleCell()), EFI_SUCCESS);

    ExpectProcessorPage(bench.Hii(), bench.FullPage());
    EXPECT_EQ(bench.Machine().TakeAssertions(), std::vector<std::string>{});
    EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
    EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
    // One update of the list for the whole page: a sizing export, the export, the update.
    EXPECT_EQ(bench.Hii().CallCount(HiiOperation::ExportPackageLists), 2u);
    EXPECT_EQ(bench.Hii().CallCount(HiiOperation::UpdatePackageList), 1u);
  }
}

// A failed registration leaves no package list to put lines into: it is reported once and
// population is skipped, so no string step reports its assertion for every line of every
// processor.
TEST(ProcessorPageTest, WithoutAHandleItIsReportedOnceAndNothingIsAskedOfTheHiiDatabase) {
  ProcessorPageBench bench;
  bench.SetUpTables(2);
  EFI_HII_HANDLE no_handle = nullptr;
  const auto calls_before = bench.HiiCalls();
  const uint64_t allocations_before = bench.Machine().Pool().Statistics().allocation_calls;

  EXPECT_EQ(PublishProcessorPage(&no_handle), EFI_SUCCESS);

  EXPECT_EQ(bench.HiiCalls(), calls_before);
  EXPECT_EQ(bench.Machine().Pool().Statistics().allocation_calls, allocations_before);
  EXPECT_EQ(bench.Machine().TakeAssertions(), std::vector<std::string>{"page not registered"});
  ExpectProcessorPage(bench.Hii(), ExpectedPage{u"", u"", {}});
}

TEST(ProcessorPageTest, AnOpCodeBufferNotCreatedIsReportedAndTheOtherReleased) {
  struct Case {
    const char* name;
    uint64_t failing_allocation;  // counted from the call: start record, start bytes, end ...
    const char* assertion;
  };
  const Case cases[] = {
      {"start buffer's record", 1, "StartOpCodeHandle != ((void *) 0)"},
      {"start buffer's bytes", 2, "StartOpCodeHandle != ((void *) 0)"},
      {"end buffer's record", 3, "EndOpCodeHandle != ((void *) 0)"},
      {"end buffer's bytes", 4, "EndOpCodeHandle != ((void *) 0)"},
  };
  ProcessorPageBench bench;
  bench.SetUpTables(2);
  const std::vector<uint8_t> stored = *bench.Hii().Export(*bench.HandleCell());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto calls_before = bench.HiiCalls();
    const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;
    bench.Machine().FailAllocationFromNow(test.failing_allocation);

    EXPECT_EQ(PublishProcessorPage(bench.HandleCell()), EFI_SUCCESS);

    EXPECT_EQ(bench.Machine().TakeAssertions(), std::vector<std::string>{test.assertion});
    EXPECT_EQ(bench.HiiCalls(), calls_before);
    EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
    EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
    EXPECT_EQ(bench.Hii().Export(*bench.HandleCell()), stored);
    bench.Machine().Pool().FailAllocation(std::nullopt);
  }
}

TEST(ProcessorPageTest, AFailedFormUpdateLeavesTheStoredForm) {
  struct Case {
    const char* name;
    HiiOperation operation;
    uint32_t skip;
  };
  const Case cases[] = {
      {"sizing export refused", HiiOperation::ExportPackageLists, 0},
      {"export refused", HiiOperation::ExportPackageLists, 1},
      {"update refused", HiiOperation::UpdatePackageList, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ProcessorPageBench bench;
    bench.SetUpTables(2);
    bench.Hii().FailNextCall(test.operation, EFI_OUT_OF_RESOURCES, test.skip);
    const size_t live_before = bench.Machine().Pool().Statistics().live_blocks;

    EXPECT_EQ(PublishProcessorPage(bench.HandleCell()), EFI_SUCCESS);

    // The total line was set before the update; the lines' strings stay unshown.
    const std::u16string total = TotalLine(2);
    ExpectProcessorPage(bench.Hii(), ExpectedPage{total, total, {}});
    EXPECT_EQ(bench.Machine().Pool().Statistics().live_blocks, live_before);
    EXPECT_TRUE(bench.Machine().Pool().Errors().empty());
  }
}

TEST(ProcessorPageTest, ALineWhoseStringCannotBeMadeKeepsItsStatementWithPromptZero) {
  ProcessorPageBench bench;
  bench.SetUpTables(2);
  ExpectedPage expected = bench.FullPage();
  // The total line only sets string 6; the fourth NewString is the fourth line's.
  bench.Hii().FailNextCall(HiiOperation::NewString, EFI_OUT_OF_RESOURCES, 3);
  expected.lines[3] = std::nullopt;

  EXPECT_EQ(PublishProcessorPage(bench.HandleCell()), EFI_SUCCESS);

  ExpectProcessorPage(bench.Hii(), expected);
}

// Each line is created in en-US and then set in fr-FR: when fr-FR refuses, no line has a string
// in every language, and the total line reads only in en-US.
TEST(ProcessorPageTest, ASecondLanguageThatRefusesLeavesEveryPromptZero) {
  ProcessorPageBench bench;
  bench.SetUpTables(2);
  ExpectedPage expected = bench.FullPage();
  expected.total_line_fr = u"";
  for (std::optional<std::u16string>& line : expected.lines) {
    line = std::nullopt;
  }
  bench.Hii().FailLanguage(HiiOperation::SetString, "fr-FR", EFI_INVALID_PARAMETER);

  EXPECT_EQ(PublishProcessorPage(bench.HandleCell()), EFI_SUCCESS);

  ExpectProcessorPage(bench.Hii(), expected);
}

// The labels survive the update, so populating again replaces the section instead of adding.
TEST(ProcessorPageTest, ASecondPopulationReplacesTheFirst) {
  ProcessorPageBench bench;
  bench.SetUpTables(3, "first");
  EXPECT_EQ(PublishProcessorPage(bench.HandleCell()), EFI_SUCCESS);
  bench.SetUpTables(1, "second");

  EXPECT_EQ(PublishProcessorPage(bench.HandleCell()), EFI_SUCCESS);

  ExpectProcessorPage(bench.Hii(), bench.FullPage());
}

}  // namespace
}  // namespace zorvane::test
