// The page in the firmware's own setup browser, rendered from the serial console by a terminal
// emulator: opened directly (Form Browser 2 SendForm) and reached as a person would, through
// the setup front page and its Device Manager, by keystrokes; with the driver started by the
// loader, and dispatched from the flash image by the firmware itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Tests/Firmware/OvmfTestSupport.h"

namespace zorvane::ovmf::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kArrowDown = "\x1b[B";
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kEscape = "\x1b";
constexpr auto kScreenTimeout = 60s;
constexpr auto kSettle = 400ms;
// The Device Manager lists a dozen form sets at most on OVMF.
constexpr int kMaximumMenuSteps = 20;
// The form set's help text, shown beside the menu entry when it is highlighted (wrapped).
constexpr std::string_view kPageHelpStart = "Display all cpu";

constexpr size_t kFirstBlockLines = 1 + 8;

// How many of the page's lines appear on the screen in order, one row below the other, under the
// title, each a whole row's text.
size_t LinesShown(const TerminalScreen& screen, const std::vector<std::string>& lines) {
  int previous_row = screen.FindRow("All Cpu Information");
  if (previous_row < 0) {
    return 0;
  }
  size_t shown = 0;
  for (const std::string& line : lines) {
    const int row = screen.FindRow(line, previous_row + 1);
    if (row < 0 || screen.RowText(row).find_first_not_of(' ') != screen.RowText(row).find(line)) {
      break;
    }
    previous_row = row;
    ++shown;
  }
  return shown;
}

// The page's lines appear on the screen: all of them (WholePage), or, where the browser's text
// mode is too small for the page (the front page switches to 80 x 25), the first ones, at least
// the total line and the first block. The browser may still be drawing after a quiet spell (a
// loaded host stalls the guest mid-screen), so the screen is watched until they are there.
void ExpectPageOnScreen(OvmfBoot& boot, const std::vector<std::string>& lines, bool whole_page) {
  const size_t wanted = whole_page ? lines.size() : std::min(lines.size(), kFirstBlockLines);
  EXPECT_TRUE(boot.WaitForScreenState(
      [&](const TerminalScreen& screen) { return LinesShown(screen, lines) >= wanted; },
      kScreenTimeout))
      << LinesShown(boot.Screen(), lines) << " of " << wanted << " lines shown:\n"
      << boot.Screen().Dump();
}

bool IsPng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char signature[8] = {};
  in.read(signature, sizeof(signature));
  return in && std::string(signature, sizeof(signature)) == "\x89PNG\r\n\x1a\n";
}

class OvmfSetupBrowserTest : public ::testing::TestWithParam<bool> {};

TEST_P(OvmfSetupBrowserTest, ShowsThePageDirectlyAndFromTheDeviceManager) {
  const VirtualMachine machine{.processors = 2, .dispatched = GetParam()};
  CheckerBoot checked = BootToChecker(machine);
  ASSERT_TRUE(checked.report.checker_ready);
  OvmfBoot& boot = *checked.boot;
  const std::vector<std::string> lines = ExpectedPageLines(machine);

  // Opened by the checker through Form Browser 2.
  boot.SendKeys("b");
  ASSERT_TRUE(boot.WaitForScreen(lines.back(), kScreenTimeout)) << boot.Screen().Dump();
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  ExpectPageOnScreen(boot, lines, /*whole_page=*/true);
  const std::filesystem::path screenshot = boot.WorkDir() / "page.png";
  boot.Screenshot(screenshot);
  EXPECT_TRUE(IsPng(screenshot)) << "QEMU's screen dump of the page is a PNG image";
  boot.SendKeys(kEscape);
  ASSERT_TRUE(boot.WaitForLine("ZCHECK browser-done 0", kScreenTimeout)) << ConsoleTail(boot);
  ASSERT_TRUE(boot.WaitForLine("ZCHECK ready", kScreenTimeout,
                               static_cast<size_t>(boot.Transcript().Find("ZCHECK browser-done"))));

  // Reached from the front page: Device Manager is the entry below the language selection.
  boot.SendKeys("m");
  ASSERT_TRUE(boot.WaitForScreen("Device Manager", kScreenTimeout)) << ConsoleTail(boot);
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  ASSERT_TRUE(boot.SendKeysAndWaitForRedraw(kArrowDown, kSettle, kScreenTimeout))
      << boot.Screen().Dump();
  boot.SendKeys(kEnter);
  ASSERT_TRUE(boot.WaitForScreen("Devices List", kScreenTimeout)) << boot.Screen().Dump();
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  ASSERT_TRUE(boot.Screen().Contains("All Cpu Information"))
      << "the page is listed in the Device Manager:\n"
      << boot.Screen().Dump();
  int steps = 0;
  while (!boot.Screen().Contains(kPageHelpStart) && steps < kMaximumMenuSteps) {
    ASSERT_TRUE(boot.SendKeysAndWaitForRedraw(kArrowDown, kSettle, kScreenTimeout))
        << "the highlight did not move:\n" << boot.Screen().Dump();
    ++steps;
  }
  ASSERT_TRUE(boot.Screen().Contains(kPageHelpStart))
      << "the page's entry never got the highlight:\n" << boot.Screen().Dump();
  boot.SendKeys(kEnter);
  ASSERT_TRUE(boot.WaitForScreen(lines.back(), kScreenTimeout)) << boot.Screen().Dump();
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  ExpectPageOnScreen(boot, lines, /*whole_page=*/false);

  // Back out: page, Device Manager, then "Continue" (three entries below Device Manager) ends
  // the front page and returns to the checker.
  boot.SendKeys(kEscape);
  ASSERT_TRUE(boot.WaitForScreen("Devices List", kScreenTimeout)) << boot.Screen().Dump();
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  boot.SendKeys(kEscape);
  ASSERT_TRUE(boot.WaitForScreen("Continue", kScreenTimeout)) << boot.Screen().Dump();
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  for (int entry = 0; entry < 3; ++entry) {
    ASSERT_TRUE(boot.SendKeysAndWaitForRedraw(kArrowDown, kSettle, kScreenTimeout))
        << boot.Screen().Dump();
  }
  boot.SendKeys(kEnter);
  ASSERT_TRUE(boot.WaitForLine("ZCHECK frontpage-done", kScreenTimeout)) << boot.Screen().Dump();
  ASSERT_TRUE(boot.WaitForLine("ZCHECK ready", kScreenTimeout,
                               static_cast<size_t>(boot.Transcript().Find("ZCHECK frontpage-done"))));
  EXPECT_TRUE(ReadCheckerReport(boot.Transcript()).exceptions.empty());
  ShutDownAndExpectExit(boot);
}

// The browser shows pages in the platform language: once the checker has set it to fr-FR, the
// page comes up with its French title, as `zorvane ovmf --lang fr-FR --screenshot` shows it.
TEST(OvmfSetupBrowserLanguageTest, ShowsThePageInThePlatformLanguage) {
  const VirtualMachine machine{.processors = 1};
  CheckerBoot checked = BootToChecker(machine);
  ASSERT_TRUE(checked.report.checker_ready);
  OvmfBoot& boot = *checked.boot;
  boot.SendKeys("f");
  ASSERT_TRUE(boot.WaitForLine("ZCHECK lang 0", kScreenTimeout)) << ConsoleTail(boot);
  boot.SendKeys("b");
  ASSERT_TRUE(boot.WaitForScreen("French: All Cpu Information", kScreenTimeout))
      << boot.Screen().Dump();
  ASSERT_TRUE(boot.WaitForScreen(ExpectedPageLines(machine).back(), kScreenTimeout))
      << boot.Screen().Dump();
  boot.SendKeys(kEscape);
  ASSERT_TRUE(boot.WaitForLine("ZCHECK browser-done 0", kScreenTimeout)) << ConsoleTail(boot);
  ShutDownAndExpectExit(boot);
}

INSTANTIATE_TEST_SUITE_P(DriverStart, OvmfSetupBrowserTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dispatched" : "Loader"; });

}  // namespace
}  // namespace zorvane::ovmf::test
