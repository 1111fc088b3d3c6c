/*
 * Feeds console text to a ConsoleTranscript, passes the transcript to ReadCheckerReport and
 * compares the resulting report with what the text said. One test uses a whole boot, and the
 * others use a few lines aimed at one kind of report line. Two outcomes are kept apart throughout:
 * a value the console does not give leaves its field empty, while a line that is malformed or out
 * of order is listed in problems. Page lines and prompt ids depend on their order, so their
 * numbers must count up from 0.
 */
#include "Tools/Ovmf/CheckerReport.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvane::ovmf {
namespace {

// The text goes in as one chunk, so these tests leave aside how reads are split. Each text must
// end with a line end, since an unfinished last line is not yet part of the transcript.
CheckerReport Read(const std::string& console) {
  ConsoleTranscript transcript;
  transcript.Feed(console);
  return ReadCheckerReport(transcript);
}

// The ASSERT lines end with a bare line feed and the others with CR LF, so both must separate
// lines. Lines that fill no field checked below, such as the BdsDxe one, must not be counted as
// problems.
constexpr const char* kOneProcessorBoot =
    "BdsDxe: starting Boot0001\r\n"
    "ZLOADER start\r\nZLOADER HobRecords.efi missing\r\nZLOADER Zorvane.efi\r\n"
    "ASSERT LlcSizeProbe.cpp(30): IioUds\nASSERT LlcSizeProbe.cpp(33): PlatformInfo\n"
    "ZLOADER Zorvane.efi status=0 ticks=14139366\r\nZLOADER PageCheck.efi\r\n"
    "ZPAGE lists 1\r\n"
    "ZPAGE en-US title All Cpu Information\r\n"
    "ZPAGE en-US line 0 Total CPU Number: 1\r\n"
    "ZPAGE en-US line 1 CPU0\r\n"
    "ZPAGE en-US end 2\r\n"
    "ZPAGE fr-FR title French: All Cpu Information\r\n"
    "ZPAGE fr-FR line 0 Total CPU Number: 1\r\n"
    "ZPAGE fr-FR line 1 CPU0\r\n"
    "ZPAGE fr-FR end 2\r\n"
    "ZTSC 2417488000\r\nZMCFG B0000000 0 FF\r\nZCONSOLE 100 31\r\nZCHECK ready\r\n";

TEST(CheckerReportTest, ReadsEveryReportLine) {
  const CheckerReport report = Read(kOneProcessorBoot);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_TRUE(report.checker_ready);
  EXPECT_EQ(report.package_lists, 1u);
  ASSERT_EQ(report.pages.size(), 2u);
  const PageReadBack& english = report.pages.at("en-US");
  EXPECT_EQ(english.title, "All Cpu Information");
  EXPECT_EQ(english.lines, (std::vector<std::string>{"Total CPU Number: 1", "CPU0"}));
  EXPECT_TRUE(english.complete);
  EXPECT_EQ(report.pages.at("fr-FR").title, "French: All Cpu Information");
  // The rate is decimal and larger than a signed 32-bit number can hold.
  EXPECT_EQ(report.tsc_frequency_hz, 2417488000u);
  ASSERT_TRUE(report.pcie_window.has_value());
  // The ZMCFG fields are hexadecimal without a prefix: B0000000 is the base and FF the last bus.
  EXPECT_EQ(report.pcie_window->base, 0xB0000000u);
  EXPECT_EQ(report.pcie_window->last_bus, 0xFFu);
  ASSERT_TRUE(report.driver_run.has_value());
  EXPECT_EQ(report.driver_run->status, 0u);
  EXPECT_EQ(report.driver_run->ticks, 14139366u);
  EXPECT_EQ(report.assertions, (std::vector<std::string>{"ASSERT LlcSizeProbe.cpp(30): IioUds",
                                                         "ASSERT LlcSizeProbe.cpp(33): PlatformInfo"}));
  EXPECT_TRUE(report.exceptions.empty());
  EXPECT_FALSE(report.hob_records.has_value());
}

TEST(CheckerReportTest, ReportsErrorStatusesInHex) {
  const CheckerReport report =
      Read("ZLOADER Zorvane.efi status=800000000000000E ticks=5\r\nZTSC none\r\nZMCFG none\r\n");
  ASSERT_TRUE(report.driver_run.has_value());
  // The status is read as hexadecimal while ticks is decimal. Its top bit is set, so it needs an
  // unsigned 64-bit type.
  EXPECT_EQ(report.driver_run->status, 0x800000000000000Eu);
  EXPECT_FALSE(report.tsc_frequency_hz.has_value());
  EXPECT_FALSE(report.pcie_window.has_value());
}

// A page read back with a line missing, or an end count that does not match, is incomplete
// and says so: it must not pass for a shorter page.
TEST(CheckerReportTest, FlagsAPageWithMissingLines) {
  const CheckerReport skipped = Read(
      "ZPAGE en-US title T\r\nZPAGE en-US line 0 a\r\nZPAGE en-US line 2 c\r\nZPAGE en-US end 3\r\n");
  EXPECT_FALSE(skipped.pages.at("en-US").complete);
  EXPECT_EQ(skipped.problems.size(), 2u);
  const CheckerReport cut = Read("ZPAGE en-US line 0 a\r\n");
  // A single line without a title is enough to create the page; otherwise at() would throw here.
  EXPECT_FALSE(cut.pages.at("en-US").complete) << "no end line";
}

TEST(CheckerReportTest, DecodesEscapedCharactersAndKeepsEmptyStatements) {
  const CheckerReport report =
      Read("ZPAGE fr-FR line 0 Fran\\u00E7ais \\u005C\r\nZPAGE fr-FR line 1\r\nZPAGE fr-FR end 2\r\n");
  const PageReadBack& page = report.pages.at("fr-FR");
  // The literal is split after \xA7 because the following "a" is a hexadecimal digit and would be
  // taken into the escape. C3 A7 is the UTF-8 form of U+00E7.
  EXPECT_EQ(page.lines, (std::vector<std::string>{"Fran\xC3\xA7" "ais \\", ""}));
  EXPECT_TRUE(page.complete);
}

TEST(CheckerReportTest, CollectsProcessorExceptions) {
  const CheckerReport report =
      Read("!!!! X64 Exception Type - 0D(#GP - General Protection)  CPU Apic ID - 00000000 !!!!\r\n");
  ASSERT_EQ(report.exceptions.size(), 1u);
}

TEST(CheckerReportTest, ReadsTheDriversPhaseMarksAndThePromptIds) {
  const CheckerReport report = Read(
      "ZPHASE tsc-hz 2400000000\r\nZPHASE mp-count-entry 120\r\nZPHASE mp-count-return 130\r\n"
      "ZPHASE calls NewString 32\r\nZPHASE inside NewString 640\r\nZPHASE return 900\r\n"
      "ZPHASE idle parallel 300\r\nZPHASE idle parallel 200\r\nZPHASE floor-list 50\r\n"
      "ZPHASE floor-list 40\r\nZPHASE idle serial 4000\r\n"
      "ZPAGE prompt 0 7\r\nZPAGE prompt 1 65535\r\n");
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  EXPECT_EQ(report.phase_marks.tsc_frequency_hz, 2400000000u);
  // An event that repeats keeps its first value here, so floor-list is 50, while samples below
  // holds both 50 and 40 in order of arrival.
  EXPECT_EQ(report.phase_marks.ticks,
            (std::map<std::string, uint64_t>{{"floor-list", 50},
                                             {"mp-count-entry", 120},
                                             {"mp-count-return", 130},
                                             {"return", 900}}))
      << "the first of a repeated event";
  EXPECT_EQ(report.phase_marks.samples.at("floor-list"), (std::vector<uint64_t>{50, 40}));
  EXPECT_EQ(report.phase_marks.calls, (std::map<std::string, uint64_t>{{"NewString", 32}}));
  EXPECT_EQ(report.phase_marks.inside, (std::map<std::string, uint64_t>{{"NewString", 640}}));
  EXPECT_EQ(report.phase_marks.idle_dispatch,
            (std::map<std::string, std::vector<uint64_t>>{{"parallel", {300, 200}},
                                                          {"serial", {4000}}}));
  // 65535 is the largest id that fits the 16-bit type.
  EXPECT_EQ(report.prompt_ids, (std::vector<uint16_t>{7, 65535}));
}

// A mark or a prompt id that cannot be read, or a prompt out of order, must not pass for a
// measurement or a shorter page.
TEST(CheckerReportTest, FlagsUnreadablePhaseAndPromptLines) {
  const CheckerReport report = Read(
      "ZPHASE return 12x\r\nZPHASE calls 5\r\nZPHASE return 1 2\r\nZPHASE idle serial\r\n"
      "ZPAGE prompt 1 7\r\nZPAGE prompt 0 65536\r\n");
  // Each of the six lines is one problem: a number with a letter behind it, calls with one field
  // too few, two numbers after return, idle without a number, prompt 1 before prompt 0, and an id
  // one above the 16-bit limit. None of them may leave a value behind.
  EXPECT_EQ(report.problems.size(), 6u);
  EXPECT_TRUE(report.phase_marks.idle_dispatch.empty());
  EXPECT_TRUE(report.phase_marks.ticks.empty());
  EXPECT_TRUE(report.phase_marks.calls.empty());
  EXPECT_TRUE(report.prompt_ids.empty());
}

TEST(CheckerReportTest, ReadsThePlatformRecordDriversLine) {
  // The text after the ZHOBS prefix is kept as it stands, without being split into fields.
  EXPECT_EQ(Read("ZHOBS added bus=0\r\n").hob_records, "added bus=0");
}

}  // namespace
}  // namespace zorvane::ovmf
