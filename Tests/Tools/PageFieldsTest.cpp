/*
 * Builds setup pages as lists of lines and checks how they are read back into typed fields.
 * ReadPageFields turns the text into a total and one record per processor, leaving a field absent
 * where its line cannot be read. PageProblems then compares the page with those fields and names
 * what keeps it from being whole, while ProcessorsThatDidNotRun lists idle processors separately.
 * The tests share two sample blocks of eight lines, one filled in and one with bare labels.
 */
#include "Tools/PageFields.h"

#include <gtest/gtest.h>

namespace zorvane::tool {
namespace {

PageText Page(std::vector<std::string> lines) {
  return PageText{.title = "All Cpu Information", .language = "en-US", .lines = std::move(lines)};
}

// The order of the lines matters: the tests replace lines by index, 1 for the signature, 5 for the
// core frequency and 7 for the cache size.
const std::vector<std::string> kRanBlock = {
    "CPU1",         "CPUID: 00A20F12",        "Stepping: 2",
    "MicroCodeRev: 0A201016", "PlatformID: 0004000000000000", "CpuCoreFreq (MHz): 00002400",
    "ActualCpuFreq (MHz): 00002352", "LLC Size (MB): 2.5"};
// What the driver leaves for a processor that did not run its collector: the labels alone.
const std::vector<std::string> kIdleBlock = {
    "CPU", "CPUID: ", "Stepping: ", "MicroCodeRev: ", "PlatformID: ", "CpuCoreFreq (MHz): ",
    "ActualCpuFreq (MHz): ", "LLC Size (MB): "};

// Joins parts into one page in the given order; a single line is passed as a braced list of one.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) {
    lines.insert(lines.end(), part.begin(), part.end());
  }
  return lines;
}

TEST(PageFieldsTest, TypesEveryFieldAndDecodesFamilyAndModelFromTheSignature) {
  // The idle block comes first, so its place, 0, and the number in the other block's line, 1, both
  // match their positions.
  const PageText page = Page(Lines({{"Total CPU Number: 2"}, kIdleBlock, kRanBlock}));
  const PageFields fields = ReadPageFields(page);
  EXPECT_EQ(fields.total, 2u);
  ASSERT_EQ(fields.cpus.size(), 2u);
  const ProcessorFields& idle = fields.cpus[0];
  EXPECT_EQ(idle.cpu, 0u) << "the block's place when its line carries no number";
  EXPECT_FALSE(idle.ran);
  // An optional counts as true when it holds a value, so one field present is enough to fail this.
  EXPECT_FALSE(idle.cpuid || idle.family || idle.stepping || idle.core_mhz || idle.llc_mb);
  const ProcessorFields& ran = fields.cpus[1];
  EXPECT_EQ(ran.cpu, 1u);
  EXPECT_TRUE(ran.ran);
  EXPECT_EQ(ran.cpuid, "00A20F12");
  // In 00A20F12 the extended family is 0x0A and the base family 0xF, which add up to 0x19; the
  // extended model 2 and the base model 1 give 0x21 below.
  EXPECT_EQ(ran.family, 0x19u) << "base family 0xF plus the extended family";
  EXPECT_EQ(ran.model, 0x21u) << "base model plus the extended model << 4";
  EXPECT_EQ(ran.stepping, 2u);
  EXPECT_EQ(ran.microcode, "0A201016");
  EXPECT_EQ(ran.platform_id, "0004000000000000");
  EXPECT_EQ(ran.core_mhz, 2400u);
  EXPECT_EQ(ran.actual_mhz, 2352u);
  EXPECT_EQ(ran.llc_mb, 2.5);
  // A processor that did not run leaves a whole page with empty values, so it is no problem of the
  // page.
  EXPECT_TRUE(PageProblems(page, fields).empty());
  EXPECT_EQ(ProcessorsThatDidNotRun(fields), std::vector<uint64_t>{0});
}

TEST(PageFieldsTest, AFieldWhoseLineDoesNotReadIsAbsent) {
  std::vector<std::string> block = kRanBlock;
  block[1] = "CPUID: 606A6";              // not eight digits
  block[5] = "CpuCoreFreq (MHz): -2400";  // not digits
  block[7] = "LLC (MB): 2.5";             // another label
  const PageFields fields = ReadPageFields(Page(Lines({{"Total CPU Number: 1"}, block})));
  ASSERT_EQ(fields.cpus.size(), 1u);
  // Family and model are decoded from the signature, so they are absent along with it.
  EXPECT_FALSE(fields.cpus[0].cpuid || fields.cpus[0].family || fields.cpus[0].model);
  EXPECT_FALSE(fields.cpus[0].core_mhz);
  EXPECT_FALSE(fields.cpus[0].llc_mb);
  // An unreadable line costs its own field and what is derived from it; its neighbours are still
  // read.
  EXPECT_EQ(fields.cpus[0].actual_mhz, 2352u);
}

TEST(PageFieldsTest, ProblemsNameAPageThatIsNotWhole) {
  struct Case {
    const char* name;
    PageText page;
    const char* problem;
  };
  PageText without_string = Page(Lines({{"Total CPU Number: 1"}, kRanBlock}));
  // The lines themselves are complete, so the count alone has to raise the problem.
  without_string.statements_without_string = 3;
  const Case cases[] = {
      {"no statements", Page({}), "the page has no statements"},
      {"no total line", Page(kRanBlock), "the first statement is not a readable total line"},
      {"one statement for many processors", Page({"Total CPU Number: 300000"}),
       "the page has 1 statements where its total of 300000 processors calls for 2400001"},
      {"statements without string", without_string, "3 statements have no string"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::vector<std::string> problems = PageProblems(test.page, ReadPageFields(test.page));
    // Exactly one problem each: a missing total line, for instance, must not also be reported as a
    // wrong statement count. In the third case, 300000 processors of eight lines plus the total
    // line make 2400001.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(test.problem), std::string::npos) << problems[0];
  }
}

}  // namespace
}  // namespace zorvane::tool
