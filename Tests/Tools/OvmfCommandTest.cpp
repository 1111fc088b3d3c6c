/*
 * Tests the ovmf command from its argument parser up to real boots under QEMU. Arguments become an
 * OvmfOptions, which RunOvmf carries out, writing its result to one stream and its complaints to
 * another and returning an exit status; the tests check these together. Mistakes in the arguments
 * or in the files they name must be reported before anything boots, with the output stream left
 * empty. The boot tests at the end need a working QEMU and a built driver image, and check the
 * printed page, the screenshot, the JSON document and the clean-up after a failed start.
 */
#include "Tools/OvmfCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "Tests/Support/JsonSchemaCheck.h"
#include "Tests/Support/ScratchFiles.h"
#include "Tools/CommandLine.h"

namespace zorvane::tool {
namespace {

OvmfOptions Parse(const std::vector<std::string>& arguments) {
  return ParseOvmfOptions(arguments);
}

TEST(OvmfOptionsTest, ReadsEveryOption) {
  // Both spellings are covered, a value as the next argument and one joined by '='. The CPU value
  // contains a comma and a second '=', so the option must be split at its first '=' and the rest
  // kept whole.
  const OvmfOptions options =
      Parse({"--smp", "16", "--cpu=Cascadelake-Server,ucode-rev=0x500000000", "--lang", "fr-FR",
             "--image", "/tmp/Z.efi", "--screenshot", "page.png", "--format", "json",
             "--platform-records", "--timeout", "60"});
  EXPECT_EQ(options.processors, 16u);
  EXPECT_EQ(options.cpu, "Cascadelake-Server,ucode-rev=0x500000000");
  EXPECT_EQ(options.language, "fr-FR");
  EXPECT_EQ(options.image, std::filesystem::path("/tmp/Z.efi"));
  EXPECT_EQ(options.screenshot, std::filesystem::path("page.png"));
  EXPECT_EQ(options.format, PageFormat::kJson);
  EXPECT_TRUE(options.platform_records);
  EXPECT_EQ(options.timeout_seconds, 60u);
}

TEST(OvmfOptionsTest, DefaultsToFourSkylakeProcessorsInEnglishText) {
  // An empty argument list is valid, and what comes back are the defaults that the boot tests
  // below partly rely on.
  const OvmfOptions options = Parse({});
  EXPECT_EQ(options.processors, 4u);
  EXPECT_EQ(options.cpu, "Skylake-Server");
  EXPECT_EQ(options.language, "en-US");
  EXPECT_EQ(options.format, PageFormat::kText);
  EXPECT_FALSE(options.screenshot.has_value());
  EXPECT_FALSE(options.profile.has_value()) << "the qemu-q35 image unless told otherwise";
  EXPECT_FALSE(options.benchmark);
}

TEST(OvmfOptionsTest, ReadsTheProfileAndTheBenchmarkOptions) {
  const OvmfOptions options =
      Parse({"--benchmark", "--profile", "fast", "--baseline", "default", "--sizes", "1,16,255"});
  EXPECT_TRUE(options.benchmark);
  EXPECT_EQ(options.profile, "fast");
  EXPECT_EQ(options.baseline, "default");
  // The sizes come back as numbers in the order they were given.
  EXPECT_EQ(options.sizes, (std::vector<unsigned>{1, 16, 255}));
}

TEST(OvmfCommandTest, MissingProfileImageRunsNothing) {
  OvmfOptions options;
  // Set directly on the options, so the refusal comes from RunOvmf looking for the image and not
  // from the parser.
  options.profile = "no-such-profile";
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunOvmf(options, out, err), kExitUsageOrSetupError);
  // The profile's name is the folder in which Zorvane.efi is looked for, and the message shows
  // that path.
  EXPECT_NE(err.str().find("no-such-profile/Zorvane.efi"), std::string::npos) << err.str();
  // The same missing profile must stop a benchmark too. The streams are shared by both runs, so
  // the check for empty output at the end covers the two of them, while the message is checked for
  // the first run alone.
  options.benchmark = true;
  EXPECT_EQ(RunOvmf(options, out, err), kExitUsageOrSetupError);
  EXPECT_TRUE(out.str().empty());
}

// One refused command line. The message holds only the part that differs; the test adds the
// command's name in front and the hint about --help behind.
struct BadArguments {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;  // what the one error line says
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name where it
// would otherwise dump the object's bytes.
void PrintTo(const BadArguments& item, std::ostream* out) { *out << item.name; }

class OvmfBadOptionsTest : public ::testing::TestWithParam<BadArguments> {};

// Each mistake is refused through the command itself, with its own message, and runs nothing.
TEST_P(OvmfBadOptionsTest, AreRefusedWithTheirOwnMessageBeforeAnythingRuns) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(OvmfSubcommand().run(GetParam().arguments, out, err), kExitUsageOrSetupError);
  // The whole error text is compared, so a second message or a missing newline fails the test as
  // well.
  EXPECT_EQ(err.str(), std::string("zorvane ovmf: ") + GetParam().message +
                           " (see 'zorvane ovmf --help')\n");
  EXPECT_TRUE(out.str().empty());
}

// The numeric cases sit just outside the ranges, such as 0 and 256 for 1 to 255, or use forms that
// the usual C conversions accept: a leading blank, a sign, trailing letters. The value
// -18446744073709551615 is 1 modulo 2^64, so a conversion to an unsigned 64-bit number would turn
// it into a valid count of 1. The lambda at the end makes each name part of a test name, so names
// must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, OvmfBadOptionsTest,
    ::testing::Values(
        BadArguments{"NoProcessors", {"--smp", "0"}, "--smp takes a whole number from 1 to 255, in decimal digits alone, not '0'"},
        BadArguments{"MoreProcessorsThanTcg", {"--smp", "256"}, "--smp takes a whole number from 1 to 255, in decimal digits alone, not '256'"},
        BadArguments{"ProcessorCountNotANumber", {"--smp", "4x"}, "--smp takes a whole number from 1 to 255, in decimal digits alone, not '4x'"},
        BadArguments{"NegativeThatWrapsToOne", {"--smp", "-18446744073709551615"}, "--smp takes a whole number from 1 to 255, in decimal digits alone, not '-18446744073709551615'"},
        BadArguments{"LeadingBlank", {"--smp", " 4"}, "--smp takes a whole number from 1 to 255, in decimal digits alone, not ' 4'"},
        BadArguments{"PlusSign", {"--smp=+4"}, "--smp takes a whole number from 1 to 255, in decimal digits alone, not '+4'"},
        BadArguments{"NegativeTimeout", {"--timeout", "-60"}, "--timeout takes a whole number from 10 to 3600, in decimal digits alone, not '-60'"},
        BadArguments{"UnknownFormat", {"--format", "html"}, "--format must be text, lines, table or json, not 'html'"},
        BadArguments{"EmptyCpu", {"--cpu", ""}, "--cpu needs a QEMU CPU model, e.g. Skylake-Server"},
        BadArguments{"FlagWithValue", {"--platform-records=yes"}, "--platform-records takes no value"},
        BadArguments{"UnknownOption", {"--kvm"}, "unknown option --kvm"},
        BadArguments{"MissingValue", {"--image"}, "--image needs a value"},
        BadArguments{"OptionTwice", {"--smp", "4", "--smp", "8"}, "--smp is given twice"},
        BadArguments{"ProfileThatIsAPath", {"--profile", "../qemu-q35"}, "--profile takes a profile name such as qemu-q35, not '../qemu-q35'"},
        BadArguments{"EmptyProfile", {"--profile", ""}, "--profile takes a profile name such as qemu-q35, not ''"},
        BadArguments{"LanguageWithoutStrings", {"--lang", "de-DE"}, "--lang de-DE: the page has no strings in that language (it has en-US, fr-FR)"},
        BadArguments{"ScreenshotInAMissingFolder", {"--screenshot", "/nonexistent/page.png"}, "--screenshot /nonexistent/page.png: the folder /nonexistent does not exist"},
        BadArguments{"SizesWithoutBenchmark", {"--sizes", "1,2"}, "--sizes belongs to --benchmark (give --benchmark too, or leave --sizes out)"},
        BadArguments{"RepeatWithoutBenchmark", {"--repeat", "3"}, "--repeat belongs to --benchmark (give --benchmark too, or leave --repeat out)"},
        BadArguments{"NoRepeats", {"--benchmark", "--repeat", "0"}, "--repeat takes a whole number from 1 to 99, in decimal digits alone, not '0'"},
        BadArguments{"PlotWithoutBenchmark", {"--plot", "phases.svg"}, "--plot belongs to --benchmark (give --benchmark too, or leave --plot out)"},
        BadArguments{"MeasurementsWithoutBenchmark", {"--measurements", "Measurements.md"}, "--measurements belongs to --benchmark (give --benchmark too, or leave --measurements out)"},
        BadArguments{"BaselineWithoutBenchmark", {"--baseline", "fast"}, "--baseline belongs to --benchmark (give --benchmark too, or leave --baseline out)"},
        BadArguments{"ScreenshotWithBenchmark", {"--benchmark", "--screenshot", "page.png"}, "--screenshot does not go with --benchmark"},
        BadArguments{"KeepWithBenchmark", {"--benchmark", "--keep"}, "--keep does not go with --benchmark"},
        BadArguments{"FormatWithBenchmark", {"--benchmark", "--format", "json"}, "--format does not go with --benchmark"},
        BadArguments{"SizeAboveTcg", {"--benchmark", "--sizes", "16,256"}, "--sizes takes whole numbers from 1 to 255, in decimal digits alone, comma-separated; '256' in '16,256' is not one"},
        BadArguments{"EmptySize", {"--benchmark", "--sizes", "16,,64"}, "--sizes takes whole numbers from 1 to 255, in decimal digits alone, comma-separated; '' in '16,,64' is not one"},
        BadArguments{"SizesNotNumbers", {"--benchmark", "--sizes", "many"}, "--sizes takes whole numbers from 1 to 255, in decimal digits alone, comma-separated; 'many' in 'many' is not one"}),
    [](const auto& info) { return std::string(info.param.name); });

// The page the summary goes into is checked before anything boots: a file without both markers,
// or none at all, ends the command with a usage error and is left as it was.
TEST(OvmfCommandTest, AMeasurementsPageWithoutItsMarkersRunsNothing) {
  const test::ScratchDirectory scratch;
  struct PageCase {
    const char* name;
    const char* text;  // nullptr: no file
    const char* error;
  };
  const PageCase cases[] = {
      {"no file", nullptr, "cannot be read"},
      {"no closing marker", "# Measurements\n<!-- benchmark -->\nold\n", "no line"},
      {"markers reversed", "<!-- /benchmark -->\n<!-- benchmark -->\n", "no line"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path page = scratch.Path() / "Measurements.md";
    // The cases share one path, so the page of the case before has to go; the case without a file
    // depends on the page being absent. Removing a file that does not exist is no error.
    std::filesystem::remove(page);
    if (c.text != nullptr) {
      std::ofstream(page) << c.text;
    }
    OvmfOptions options = Parse({"--benchmark", "--sizes", "1"});
    options.measurements = page;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunOvmf(options, out, err), kExitUsageOrSetupError);
    EXPECT_TRUE(out.str().empty()) << out.str();
    // Matching the option, the path and the reason as one string also fixes their order in the
    // message.
    EXPECT_NE(err.str().find("--measurements " + page.string() + ": " + c.error), std::string::npos)
        << err.str();
    if (c.text != nullptr) {
      std::ifstream in(page);
      // Stream-buffer iterators read the file with its blanks and line ends, and the empty braces
      // stand for the end iterator. A page that was refused must still hold exactly these bytes.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
    }
  }
}

TEST(OvmfOptionsTest, LanguagesCompareWithoutRegardToCase) {
  // The language is stored in the page's own spelling, not as typed, so later code can compare it
  // exactly.
  EXPECT_EQ(Parse({"--lang", "FR-fr"}).language, "fr-FR");
}

TEST(OvmfCommandTest, MissingImageRunsNothing) {
  OvmfOptions options;
  // An image given by path is checked just as a profile's image is, with the path named in the
  // error.
  options.image = "/nonexistent/Zorvane.efi";
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunOvmf(options, out, err), kExitUsageOrSetupError);
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("/nonexistent/Zorvane.efi"), std::string::npos) << err.str();
}

// The whole command on real firmware: the page on stdout and nothing else, and the screenshot;
// with the driver started by the loader, and dispatched from the flash image.
class OvmfCommandBootTest : public ::testing::TestWithParam<bool> {};

TEST_P(OvmfCommandBootTest, PrintsThePageLinesAndWritesTheScreenshot) {
  const test::ScratchDirectory scratch;
  const std::filesystem::path screenshot = scratch.Path() / "page.png";
  OvmfOptions options;
  // True has the driver dispatched from the flash image, false has the loader start it; the page
  // expected below is the same for both.
  options.dispatch = GetParam();
  options.processors = 2;
  options.format = PageFormat::kLines;
  options.screenshot = screenshot;
  std::ostringstream out;
  std::ostringstream err;
  // A fatal check, because the page and the screenshot mean nothing after a failed boot; the error
  // text explains the failure.
  ASSERT_EQ(RunOvmf(options, out, err), kExitSuccess) << err.str();
  std::vector<std::string> lines;
  std::istringstream stream(out.str());
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u + 2 * 8) << out.str();
  EXPECT_EQ(lines[0], "Total CPU Number: 2");
  EXPECT_EQ(lines[1], "CPU0");
  EXPECT_EQ(lines[9], "CPU1");
  EXPECT_EQ(lines[16], "LLC Size (MB): 0.0");
  std::ifstream png(screenshot, std::ios::binary);
  // Zeroed first, so a missing or short file gives a plain mismatch below and not a comparison of
  // indeterminate bytes.
  char signature[4] = {};
  png.read(signature, sizeof(signature));
  // The first four bytes of the PNG signature. The hex escape stops at 'P', which is not a hex
  // digit.
  EXPECT_EQ(std::string(signature, 4), "\x89PNG");
}

INSTANTIATE_TEST_SUITE_P(DriverStart, OvmfCommandBootTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dispatched" : "Loader"; });

// The JSON document of a real boot follows the same schema as the simulator's.
TEST(JsonOvmfCommandBootTest, TheDocumentFollowsItsSchema) {
  OvmfOptions options;
  options.processors = 2;
  options.format = PageFormat::kJson;
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(RunOvmf(options, out, err), kExitSuccess) << err.str();
  const nlohmann::json document = nlohmann::json::parse(out.str());
  const nlohmann::json schema = nlohmann::json::parse(std::ifstream(ZORVANE_REPORT_SCHEMA));
  // Each violation becomes a failure of its own without ending the test, so one boot reports them
  // together with the checks that follow.
  for (const std::string& violation : test::JsonSchemaViolations(schema, document)) {
    ADD_FAILURE() << violation;
  }
  EXPECT_EQ(document["command"], "ovmf");
  // The options leave dispatch at its default, so this boot goes through the loader.
  EXPECT_EQ(document["machine"]["dispatched"], false);
  EXPECT_EQ(document["page"]["total"], 2);
  EXPECT_EQ(document["page"]["cpus"][1]["cpuid"], "00050654") << "Skylake-Server's signature";
  // From 00050654: base model 5 plus extended model 5 << 4 gives 0x55, which is 85.
  EXPECT_EQ(document["page"]["cpus"][1]["model"], 85);
  // Two processors with two missing records each make four.
  EXPECT_EQ(document["debug_port"]["assertions"].size(), 4u) << "two missing records each";
  EXPECT_GT(document["phases"]["total_us"], 0);
}

// QEMU refuses the model at once: the tool says so with QEMU's own words, with the harness's
// exit status, and leaves no temporary folder behind.
TEST(FailingOvmfCommandBootTest, AQemuThatEndsAtOnceIsExplainedAndLeavesNothing) {
  const test::ScratchDirectory scratch;
  // Must come before RunOvmf, so that temporary folders land in the scratch directory, where the
  // check for leftovers below can see them.
  setenv("TMPDIR", scratch.Path().c_str(), 1);  // this test's own process only (ctest)
  OvmfOptions options;
  options.cpu = "NoSuchModel";
  std::ostringstream out;
  std::ostringstream err;
  // The name is not a usage mistake the tool detects: QEMU has to be started to reject it, hence
  // the harness's status and not the one for bad arguments.
  EXPECT_EQ(RunOvmf(options, out, err), kExitHarnessFailed);
  // Said as soon as QEMU has gone, not after the 30 s wait for its socket.
  EXPECT_THAT(err.str(), ::testing::HasSubstr("zorvane ovmf: QEMU ended as it started (QEMU exit "
                                              "status 1); QEMU said: qemu-system-x86_64: "
                                              "unable to find CPU model 'NoSuchModel'\n"));
  EXPECT_TRUE(out.str().empty());
  // Holds only if the run's temporary folder was removed on the failure path too. The checks
  // before it are non-fatal, so the variable is unset at the end even when one of them fails.
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zorvane::tool
