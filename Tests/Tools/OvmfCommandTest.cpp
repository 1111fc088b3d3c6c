#include "Tools/OvmfCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Support/ScratchFiles.h"
#include "Tools/CommandLine.h"

namespace zorvane::tool {
namespace {

OvmfOptions Parse(const std::vector<std::string>& arguments) {
  return ParseOvmfOptions(arguments);
}

TEST(OvmfOptionsTest, ReadsEveryOption) {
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
  EXPECT_EQ(options.sizes, (std::vector<unsigned>{1, 16, 255}));
}

TEST(OvmfCommandTest, MissingProfileImageRunsNothing) {
  OvmfOptions options;
  options.profile = "no-such-profile";
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunOvmf(options, out, err), kExitUsageOrSetupError);
  EXPECT_NE(err.str().find("no-such-profile/Zorvane.efi"), std::string::npos) << err.str();
  options.benchmark = true;
  EXPECT_EQ(RunOvmf(options, out, err), kExitUsageOrSetupError);
  EXPECT_TRUE(out.str().empty());
}

struct BadArguments {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const BadArguments& item, std::ostream* out) { *out << item.name; }

class OvmfBadOptionsTest : public ::testing::TestWithParam<BadArguments> {};

TEST_P(OvmfBadOptionsTest, AreRefusedBeforeAnythingRuns) {
  EXPECT_THROW(Parse(GetParam().arguments), UsageError);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OvmfBadOptionsTest,
    ::testing::Values(BadArguments{"NoProcessors", {"--smp", "0"}},
                      BadArguments{"MoreProcessorsThanTcg", {"--smp", "256"}},
                      BadArguments{"ProcessorCountNotANumber", {"--smp", "4x"}},
                      BadArguments{"UnknownFormat", {"--format", "html"}},
                      BadArguments{"EmptyCpu", {"--cpu", ""}},
                      BadArguments{"FlagWithValue", {"--platform-records=yes"}},
                      BadArguments{"UnknownOption", {"--kvm"}},
                      BadArguments{"MissingValue", {"--image"}},
                      BadArguments{"ProfileThatIsAPath", {"--profile", "../qemu-q35"}},
                      BadArguments{"EmptyProfile", {"--profile", ""}},
                      BadArguments{"SizeAboveTcg", {"--sizes", "16,256"}},
                      BadArguments{"EmptySize", {"--sizes", "16,,64"}},
                      BadArguments{"SizesNotNumbers", {"--sizes", "many"}},
                      BadArguments{"DispatchOfAnImage", {"--dispatch", "--image", "Z.efi"}},
                      BadArguments{"DispatchWithRecords", {"--platform-records", "--dispatch"}},
                      BadArguments{"DispatchBenchmark", {"--dispatch", "--benchmark"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OvmfCommandTest, MissingImageRunsNothing) {
  OvmfOptions options;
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
  options.dispatch = GetParam();
  options.processors = 2;
  options.format = PageFormat::kLines;
  options.screenshot = screenshot;
  std::ostringstream out;
  std::ostringstream err;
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
  char signature[4] = {};
  png.read(signature, sizeof(signature));
  EXPECT_EQ(std::string(signature, 4), "\x89PNG");
}

INSTANTIATE_TEST_SUITE_P(DriverStart, OvmfCommandBootTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dispatched" : "Loader"; });

}  // namespace
}  // namespace zorvane::tool
