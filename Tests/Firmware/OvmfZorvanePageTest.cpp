// ZorvanePage.efi in the firmware's own UEFI shell: no boot application on the volume, so the
// boot manager moves on to the shell, whose startup.nsh loads the driver with `load`, runs the
// page reader with arguments (and without a page, and with bad arguments), then the page
// checker. What the reader printed and the files it wrote must be the page the checker reads,
// in the formats `zorvane simulate` prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Platform/Uefi/UefiStatus.h"
#include "Tests/Firmware/OvmfTestSupport.h"

#ifndef ZORVANE_PAGE_APPLICATION
#error "ZORVANE_PAGE_APPLICATION names the build's ZorvanePage.efi"
#endif

namespace zorvane::ovmf::test {
namespace {

using namespace std::chrono_literals;

// Each step echoes "ZSHELL <step> <status>" after it, the status being the shell's %lasterror%.
constexpr const char* kStartupScript =
    "@echo -off\r\n"
    "fs0:\r\n"
    "ZorvanePage.efi\r\n"
    "echo ZSHELL no-page %lasterror%\r\n"
    "load Zorvane.efi\r\n"
    "echo ZSHELL load %lasterror%\r\n"
    "ZorvanePage.efi -f lines -o lines.txt\r\n"
    "echo ZSHELL lines %lasterror%\r\n"
    "ZorvanePage.efi -o text.txt\r\n"
    "echo ZSHELL text %lasterror%\r\n"
    "ZorvanePage.efi -F json -l fr-FR -o fr.json\r\n"
    "echo ZSHELL json %lasterror%\r\n"
    "ZorvanePage.efi -f json -o replaced.txt\r\n"
    "ZorvanePage.efi -f lines -o replaced.txt\r\n"
    "echo ZSHELL replaced %lasterror%\r\n"
    "ZorvanePage.efi -h\r\n"
    "echo ZSHELL help %lasterror%\r\n"
    "ZorvanePage.efi -f yaml\r\n"
    "echo ZSHELL bad-format %lasterror%\r\n"
    "ZorvanePage.efi -o\r\n"
    "echo ZSHELL no-value %lasterror%\r\n"
    "ZorvanePage.efi -l xx-YY\r\n"
    "echo ZSHELL no-language %lasterror%\r\n"
    "PageCheck.efi\r\n";

// "ZSHELL <step> <status>" lines by step. The shell prints an application's status in
// hexadecimal without its error bit (EFI_NOT_FOUND shows as 0xE).
std::map<std::string, uint64_t> StepStatuses(const ConsoleTranscript& transcript) {
  std::map<std::string, uint64_t> statuses;
  for (const std::string& line : transcript.Lines()) {
    if (line.rfind("ZSHELL ", 0) != 0) {
      continue;
    }
    const size_t space = line.find(' ', 7);
    if (space == std::string::npos) {
      continue;
    }
    statuses[line.substr(7, space - 7)] = std::stoull(line.substr(space + 1), nullptr, 16);
  }
  return statuses;
}

// The transcript lines between the "ZSHELL <before>" and "ZSHELL <after>" markers.
std::vector<std::string> LinesBetween(const ConsoleTranscript& transcript,
                                      const std::string& before, const std::string& after) {
  const std::ptrdiff_t first = transcript.Find("ZSHELL " + before + " ");
  const std::ptrdiff_t last = transcript.Find("ZSHELL " + after + " ");
  if (first < 0 || last < first) {
    return {};
  }
  return {transcript.Lines().begin() + first + 1, transcript.Lines().begin() + last};
}

TEST(OvmfZorvanePageTest, PrintsAndWritesThePageTheCheckerReads) {
  const VirtualMachine machine{.processors = 2};
  BootOptions options = machine.Boot();
  options.volume_boot = VolumeBoot::kShell;
  options.startup_script = kStartupScript;
  options.extra_files = {{"ZorvanePage.efi", ZORVANE_PAGE_APPLICATION}};
  OvmfBoot boot(options);
  // The shell counts down before it runs startup.nsh; any key but Esc goes on at once.
  if (boot.WaitForScreen("any other key", 120s)) {
    boot.SendKeys(" ");
  }
  const bool ready = boot.WaitForLine("ZCHECK ready", 180s).has_value();
  const CheckerReport report = ReadCheckerReport(boot.Transcript());
  if (!ready) {
    boot.KeepWorkDir();
  }
  ASSERT_TRUE(ready) << "logs in " << boot.WorkDir() << "\n" << ConsoleTail(boot);
  ShutDownAndExpectExit(boot);

  const std::map<std::string, uint64_t> statuses = StepStatuses(boot.Transcript());
  constexpr auto kShown = [](EFI_STATUS status) { return status & ~EFI_ERROR_BIT; };
  const std::map<std::string, uint64_t> expected_statuses = {
      {"no-page", kShown(EFI_NOT_FOUND)},
      {"load", EFI_SUCCESS},
      {"lines", EFI_SUCCESS},
      {"text", EFI_SUCCESS},
      {"json", EFI_SUCCESS},
      {"replaced", EFI_SUCCESS},
      {"help", EFI_SUCCESS},
      {"bad-format", kShown(EFI_INVALID_PARAMETER)},
      {"no-value", kShown(EFI_INVALID_PARAMETER)},
      {"no-language", kShown(EFI_INVALID_LANGUAGE)}};
  EXPECT_EQ(statuses, expected_statuses) << ConsoleTail(boot, 80);
  const auto& lines = boot.Transcript().Lines();
  const auto said = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(said("ZorvanePage: no \"All Cpu Information\" page in the HII database (no package "
                   "list {DBF338FE-93BE-46D6-ADF5-C17C2236D838}); is the Zorvane driver loaded?"));
  EXPECT_TRUE(said("ZorvanePage: -f takes text, lines or json: 'yaml'"));
  EXPECT_TRUE(said("ZorvanePage: the option needs a value: '-o'"));
  EXPECT_TRUE(said("ZorvanePage: the page has no strings in this language: 'xx-YY'"));
  EXPECT_TRUE(said("ZorvanePage: usage: ZorvanePage.efi [-f text|lines|json] [-l LANGUAGE] "
                   "[-o FILE] [-h]"));

  // The checker's page is the reference; the simulator prints the same for the machine.
  ASSERT_TRUE(report.checker_ready);
  const PageReadBack& english = report.pages.at("en-US");
  ASSERT_TRUE(english.complete);
  ASSERT_EQ(english.lines, ExpectedPageLines(machine));
  const std::filesystem::path work = boot.WorkDir();
  EXPECT_EQ(LinesBetween(boot.Transcript(), "load", "lines"), english.lines)
      << "the console shows the lines";
  EXPECT_EQ(boot.ReadVolumeFile("lines.txt"), SimulatedPage(machine, "lines", "en-US", work));
  EXPECT_EQ(boot.ReadVolumeFile("replaced.txt"), boot.ReadVolumeFile("lines.txt"))
      << "-o replaces a longer file whole";
  // In text format the simulator prints its boot report first; the page ends its output.
  const std::optional<std::string> text = boot.ReadVolumeFile("text.txt");
  const std::string simulated_text = SimulatedPage(machine, "text", "en-US", work);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(simulated_text.ends_with("\n" + *text)) << *text << "\n--- simulated:\n"
                                                       << simulated_text;

  const std::optional<std::string> json = boot.ReadVolumeFile("fr.json");
  ASSERT_TRUE(json.has_value());
  const nlohmann::json page = nlohmann::json::parse(*json);
  EXPECT_EQ(page, nlohmann::json::parse(SimulatedPage(machine, "json", "fr-FR", work))["page"])
      << "the page object of zorvane simulate --format json";
  EXPECT_EQ(page["title"], report.pages.at("fr-FR").title);
  EXPECT_EQ(page["total"], machine.processors);
  EXPECT_EQ(page["statements_without_string"], 0);
  ASSERT_EQ(page["cpus"].size(), machine.processors);
  const uint32_t signature = machine.CpuidSignature();
  for (unsigned processor = 0; processor < machine.processors; ++processor) {
    SCOPED_TRACE(processor);
    const nlohmann::json& cpu = page["cpus"][processor];
    EXPECT_EQ(cpu["cpu"], processor);
    EXPECT_EQ(cpu["ran"], true);
    EXPECT_EQ(cpu["family"], (signature >> 8) & 0xF);
    EXPECT_EQ(cpu["model"], ((signature >> 4) & 0xF) | (((signature >> 16) & 0xF) << 4));
    EXPECT_EQ(cpu["stepping"], signature & 0xF);
    EXPECT_EQ(cpu["core_mhz"], 0);
    EXPECT_EQ(cpu["llc_mb"], 0.0);
    const std::vector<std::string> block(english.lines.begin() + 1 + 8 * processor,
                                         english.lines.begin() + 1 + 8 * (processor + 1));
    EXPECT_EQ(cpu["lines"].get<std::vector<std::string>>(), block);
  }
}

}  // namespace
}  // namespace zorvane::ovmf::test
