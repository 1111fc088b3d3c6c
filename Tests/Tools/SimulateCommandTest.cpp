/*
 * Runs the simulate subcommand inside the test process and checks its exit status and what it
 * writes to standard output and standard error. The first tests cover command lines and input
 * files that stop it before a boot, then the help text and a probe module in place of the driver.
 * The rest boot small machines described in scratch JSON files, or the default machine, and check
 * the text, lines, table and JSON formats. Where the boot report goes depends on the format: text
 * puts it on standard output, lines and table move it to standard error, and JSON carries it
 * inside the document.
 */
#include "Tools/SimulateCommand.h"

#include "Tests/Support/ScratchFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Tests/Support/JsonSchemaCheck.h"
#include "Tests/Tools/SubcommandOutcome.h"

namespace zorvane::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using test::Outcome;

// Takes the arguments that follow the subcommand's name. test::Run gives the subcommand string
// streams, so the two outputs can be checked separately.
Outcome Simulate(const std::vector<std::string>& arguments) {
  return test::Run(SimulateSubcommand(), arguments);
}

using test::ScratchFile;

// Two processors, so that a boot of the real driver is quick.
constexpr const char* kTwoProcessors = R"({
  "name": "two processors",
  "processors": [{"count": 2, "cpuid_signature": "0x000606A6", "microcode_revision": "0x0D000390",
                  "nominal_ratio": 20}]
})";

// Every mistake has to end with the same exit status, a message that names the mistake, a pointer
// to the help, and nothing on standard output.
TEST(SimulateCommandTest, CommandLineMistakesRunNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  // Options are tried both as two arguments and joined with an equals sign. 0x100000000 is one
  // more than 32 bits can hold. The last two cases depend on the file system: /nonexistent must
  // not exist and /tmp must be a directory.
  const Case cases[] = {
      {"unknown option", {"--machnie", "x.json"}, "unknown option --machnie"},
      {"missing value", {"--machine"}, "--machine needs a value"},
      {"stray argument", {"machine.json"}, "unexpected argument 'machine.json'"},
      {"debug level not hex", {"--debug-level", "lots"}, "--debug-level takes a 32-bit hex"},
      {"debug level too wide", {"--debug-level=0x100000000"}, "--debug-level takes a 32-bit hex"},
      {"unknown format", {"--format", "xml"}, "--format must be text, lines, table or json"},
      {"value on a flag", {"--help=yes"}, "--help takes no value"},
      {"option twice", {"--format", "text", "--format", "json"}, "--format is given twice"},
      {"language without strings", {"--lang", "de-DE"},
       "--lang de-DE: the page has no strings in that language (it has en-US, fr-FR)"},
      {"serial in a missing folder", {"--serial", "/nonexistent/uart.txt"},
       "--serial /nonexistent/uart.txt: the folder /nonexistent does not exist"},
      {"export onto a folder", {"--export-hii", "/tmp"}, "--export-hii /tmp: is a directory"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Outcome outcome = Simulate(test.arguments);
    EXPECT_EQ(outcome.exit_status, kExitUsageOrSetupError);
    EXPECT_THAT(outcome.err, HasSubstr(test.message));
    EXPECT_THAT(outcome.err, HasSubstr("zorvane simulate --help"));
    EXPECT_THAT(outcome.out, IsEmpty());
  }
}

TEST(SimulateCommandTest, BadInputsAreNamedAndNothingRuns) {
  // 999 is outside the 0 to 255 that the message has to quote.
  const ScratchFile bad_machine(".json", R"({"processors": [{"nominal_ratio": 999}]})");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // The parts are looked for one by one, so the wording between the path, the field and the
    // reason is free to change.
    std::vector<std::string> message_parts;
  };
  const Case cases[] = {
      {"machine file missing", {"--machine", "/nonexistent/machine.json"},
       {"/nonexistent/machine.json", "cannot be opened"}},
      {"machine file wrong", {"--machine", bad_machine.Path().string()},
       {bad_machine.Path().string(), "processors[0].nominal_ratio", "expected an integer from 0 to 255"}},
      {"driver missing", {"--driver", "/nonexistent/libZorvane.so"},
       {"/nonexistent/libZorvane.so", "no such file"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Outcome outcome = Simulate(test.arguments);
    EXPECT_EQ(outcome.exit_status, kExitUsageOrSetupError);
    for (const std::string& part : test.message_parts) {
      EXPECT_THAT(outcome.err, HasSubstr(part));
    }
    EXPECT_THAT(outcome.out, IsEmpty());
  }
}

// Help that was asked for is a success and goes to standard output, unlike the help pointer after
// a mistake, which goes to standard error.
TEST(SimulateCommandTest, HelpDocumentsTheOptions) {
  const Outcome outcome = Simulate({"--help"});
  EXPECT_EQ(outcome.exit_status, kExitSuccess);
  for (const char* option : {"--machine FILE", "--debug-level HEX", "--driver PATH", "--lang",
                             "--format", "--export-hii FILE", "--serial FILE"}) {
    EXPECT_THAT(outcome.out, HasSubstr(option));
  }
  EXPECT_THAT(outcome.err, IsEmpty());
}

TEST(SimulateCommandTest, ReportsADriverWithoutPageAndABootThatCannotFinish) {
  const ScratchFile machine(".json", kTwoProcessors);
  const Outcome fine = Simulate({"--machine", machine.Path().string(), "--driver", ZORVANE_PROBE_MODULE});
  // A driver status of EFI_SUCCESS is not enough for a successful exit: the page has to be there
  // too.
  EXPECT_EQ(fine.exit_status, kExitDriverFailed) << "the driver returned, but left no page";
  EXPECT_THAT(fine.out, HasSubstr("status: EFI_SUCCESS"));
  EXPECT_THAT(fine.out, HasSubstr("page: absent"));

  // The probe module's action bit 0 keeps a 24-byte block, bit 3 enters the dead loop: the block
  // is what the aborted boot held, not a leak.
  const Outcome stuck = Simulate(
      {"--machine", machine.Path().string(), "--driver", ZORVANE_PROBE_MODULE, "--debug-level", "9"});
  // The debug level is read as hex without needing the 0x prefix, and 9 is 1 + 8, which sets bits
  // 0 and 3.
  EXPECT_EQ(stuck.exit_status, kExitDriverFailed);
  EXPECT_THAT(stuck.out, HasSubstr("status: boot aborted: processor 0 entered the dead loop"));
  // The line ends here without a colon, so no list of blocks follows. The block held at the abort
  // is counted on a line of its own.
  EXPECT_THAT(stuck.out, HasSubstr("0 blocks still allocated\n"));
  EXPECT_THAT(stuck.out, HasSubstr("pool: 1 block (24 bytes) still held when the boot was aborted"));
  // The line on held blocks says "not leaks", which does not contain "a leak", so this matches
  // only the verdict DescribeLiveBlock gives on a block the firmware does not refer to.
  EXPECT_THAT(stuck.out, Not(HasSubstr("a leak")));
}

// GoogleTest builds a new fixture for each test, so each gets its own machine file. These tests
// give no --driver and so run the default one.
class SimulateDriverTest : public ::testing::Test {
 protected:
  ScratchFile machine_{".json", kTwoProcessors};
};

TEST_F(SimulateDriverTest, TextReportShowsStatusPoolUartAndPage) {
  const Outcome outcome = Simulate({"--machine", machine_.Path().string()});
  EXPECT_EQ(outcome.exit_status, kExitSuccess) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("status: EFI_SUCCESS (0x0)"));
  // The one block left is the 8-byte frequency cell. The configuration table refers to it, so it
  // is no leak and the exit status stays a success.
  EXPECT_THAT(outcome.out, HasSubstr("1 block still allocated:\n  8 bytes"));
  EXPECT_THAT(outcome.out, HasSubstr("the TSC frequency cell of the configuration table"));
  EXPECT_THAT(outcome.out, HasSubstr("debug UART (COM A): 0 bytes"));
  EXPECT_THAT(outcome.out, HasSubstr("All Cpu Information\n"));
  EXPECT_THAT(outcome.out, HasSubstr("Total CPU Number: 2\n"));
}

TEST_F(SimulateDriverTest, LinesFormatIsOneLinePerStatementAndNothingElse) {
  const Outcome outcome = Simulate({"--machine", machine_.Path().string(), "--format", "lines"});
  EXPECT_EQ(outcome.exit_status, kExitSuccess) << outcome.err;
  std::vector<std::string> lines;
  std::istringstream stream(outcome.out);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  // One line for the total, then eight per processor: its heading and seven values. CPU1 therefore
  // starts at 1 + 8 = 9, and 16 is the last index. The assertion has to stop the test, as the
  // lines below index into the vector.
  ASSERT_EQ(lines.size(), 1u + 8u * 2u);
  EXPECT_EQ(lines[0], "Total CPU Number: 2");
  EXPECT_EQ(lines[1], "CPU0");
  EXPECT_EQ(lines[9], "CPU1");
  EXPECT_EQ(lines[16], "LLC Size (MB): 2.5");  // llc_register 0: code 0 reads as 2.5
  EXPECT_THAT(outcome.err, HasSubstr("status: EFI_SUCCESS"));  // the report moves aside
}

// One document on standard output, valid against the published schema, whether the page is
// there, has a processor that did not run, or is absent.
TEST(SimulateJsonTest, TheDocumentFollowsItsSchema) {
  const nlohmann::json schema = nlohmann::json::parse(std::ifstream(ZORVANE_REPORT_SCHEMA));
  const ScratchFile with_idle_processor(".json", R"({"name": "one idle",
    "processors": [{"cpuid_signature": "0x000606A6", "nominal_ratio": 24},
                   {"cpuid_signature": "0x000606A6", "nominal_ratio": 24, "enabled": false}]})");
  // The refused allocation makes the driver leave no page, which gives the document with a null
  // page.
  const ScratchFile without_page(".json", R"({"processors": [{"count": 2,
    "cpuid_signature": "0x000606A6", "nominal_ratio": 24}], "faults": {"fail_allocation": 5}})");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
  };
  // The checks after the loop pick documents by index, so they rely on this order. The first case
  // names no machine and gets the default one with 96 processors. Its language is given as FR-fr
  // and has to come back as fr-FR.
  const Case cases[] = {
      {"default machine", {"--lang", "FR-fr"}, kExitSuccess},
      {"a processor that did not run", {"--machine", with_idle_processor.Path().string()},
       kExitSuccess},
      {"no page", {"--machine", without_page.Path().string()}, kExitDriverFailed},
  };
  std::vector<nlohmann::json> documents;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> arguments = test.arguments;
    arguments.insert(arguments.end(), {"--format", "json"});
    const Outcome outcome = Simulate(arguments);
    EXPECT_EQ(outcome.exit_status, test.exit_status) << outcome.err;
    EXPECT_THAT(outcome.err, IsEmpty()) << "the report is in the document";
    // The parser throws on anything before or after the document, so this also proves that
    // standard output holds nothing else.
    documents.push_back(nlohmann::json::parse(outcome.out));
    // The loop variable does not hide the namespace test here, because a name in front of :: is
    // looked up among namespaces and types only.
    for (const std::string& violation : test::JsonSchemaViolations(schema, documents.back())) {
      ADD_FAILURE() << violation;
    }
    EXPECT_EQ(documents.back()["exit_status"], test.exit_status);
  }
  const nlohmann::json& page = documents[0]["page"];
  EXPECT_EQ(documents[0]["language"], "fr-FR");
  EXPECT_EQ(page["title"], "French: All Cpu Information");
  EXPECT_EQ(page["total"], 96);
  ASSERT_EQ(page["cpus"].size(), 96u);
  // The last processor, compared whole. The CPUID signature 000606A6 gives stepping 6 from its
  // lowest digit and family 6 from the third, while the model joins the extended digit 6 with A to
  // 0x6A, which is 106.
  EXPECT_EQ(page["cpus"][95], nlohmann::json::parse(R"({"cpu": 95, "ran": true,
    "cpuid": "000606A6", "family": 6, "model": 106, "stepping": 6, "microcode": "0D000390",
    "platform_id": "0004000000000000", "core_mhz": 2400, "actual_mhz": 2352, "llc_mb": 2.0,
    "lines": ["CPU95", "CPUID: 000606A6", "Stepping: 6", "MicroCodeRev: 0D000390",
              "PlatformID: 0004000000000000", "CpuCoreFreq (MHz): 00002400",
              "ActualCpuFreq (MHz): 00002352", "LLC Size (MB): 2.0"]})"));
  EXPECT_EQ(documents[0]["status"], nlohmann::json::parse(R"({"name": "EFI_SUCCESS", "code": 0})"));
  // A disabled processor keeps its entry and its number, so the positions in the list still match
  // the processor numbers.
  EXPECT_EQ(documents[1]["page"]["cpus"][1]["ran"], false);
  EXPECT_EQ(documents[1]["page"]["cpus"][1]["cpu"], 1);
  EXPECT_TRUE(documents[2]["page"].is_null());
  EXPECT_EQ(documents[2]["pool"]["refused"], 1);
  EXPECT_THAT(documents[2]["problems"][0].get<std::string>(), HasSubstr("page: absent"));
}

TEST_F(SimulateDriverTest, TableFormatHasOneRowPerProcessor) {
  const Outcome outcome = Simulate({"--machine", machine_.Path().string(), "--format", "table"});
  EXPECT_EQ(outcome.exit_status, kExitSuccess) << outcome.err;
  // The whole output is compared, so the column widths and the absence of any other line are
  // checked too. A nominal ratio of 20 shows up as 2000 MHz.
  EXPECT_EQ(outcome.out,
            "CPU RAN CPUID    FAMILY MODEL STEPPING MICROCODE PLATFORMID       COREMHZ ACTUALMHZ LLCMB\n"
            "0   yes 000606A6 6      106   6        0D000390  0000000000000000 2000    2000      2.5\n"
            "1   yes 000606A6 6      106   6        0D000390  0000000000000000 2000    2000      2.5\n");
  EXPECT_THAT(outcome.err, HasSubstr("status: EFI_SUCCESS"));
}

TEST_F(SimulateDriverTest, AProcessorThatDidNotRunIsNamedInTheReport) {
  const ScratchFile machine(".json", R"({"processors": [
    {"count": 2, "cpuid_signature": "0x000606A6", "nominal_ratio": 24},
    {"cpuid_signature": "0x000606A6", "nominal_ratio": 24, "enabled": false}]})");
  const Outcome outcome = Simulate({"--machine", machine.Path().string()});
  EXPECT_EQ(outcome.exit_status, kExitSuccess) << outcome.err;
  // 25 is 1 + 8 x 3: the processor that did not run still has its eight statements. Numbering
  // starts at 0 and runs on across the entries, so the one after a count of 2 is processor 2.
  EXPECT_THAT(outcome.out, HasSubstr("page: 25 statements in en-US; processor 2 did not run"));
}

TEST_F(SimulateDriverTest, WritesTheSerialOutputAndTheExportedPackageList) {
  const ScratchFile serial(".txt");
  const ScratchFile exported(".hii");
  const Outcome outcome =
      Simulate({"--machine", machine_.Path().string(), "--debug-level", "0xFFFFFFFF", "--serial",
                serial.Path().string(), "--export-hii", exported.Path().string()});
  EXPECT_EQ(outcome.exit_status, kExitSuccess) << outcome.err;
  EXPECT_THAT(serial.Content(), HasSubstr("The mNumberofCpus in Zorvane is 2"));
  const std::string package_list = exported.Content();
  // 16 bytes of GUID and 4 of length. Without them the reads below would run past the end, so the
  // test stops here.
  ASSERT_GE(package_list.size(), 20u);
  // EFI_HII_PACKAGE_LIST_HEADER: the form set GUID, then the list's length.
  EXPECT_EQ(package_list.substr(0, 4), std::string("\xFE\x38\xF3\xDB", 4));
  uint32_t length = 0;
  std::memcpy(&length, package_list.data() + 16, sizeof length);
  // The length counts the header itself, so it equals the file size only if the file holds one
  // complete list and nothing after it.
  EXPECT_EQ(length, package_list.size());
}

}  // namespace
}  // namespace zorvane::tool
