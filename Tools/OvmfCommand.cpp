#include "Tools/OvmfCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include "Tools/CommandLine.h"
#include "Tools/Ovmf/CheckerReport.h"
#include "Tools/Ovmf/DispatchFlash.h"
#include "Tools/Ovmf/DriverPhases.h"
#include "Tools/Ovmf/OvmfBoot.h"
#include "Tools/Ovmf/PhaseBenchmark.h"

namespace zorvane::tool {

namespace {

using namespace std::chrono_literals;

constexpr const char* kCommand = "zorvane ovmf";
// TCG emulates up to 255 virtual processors on q35.
constexpr unsigned kMaximumProcessors = 255;
constexpr auto kScreenTimeout = 60s;
constexpr auto kSettle = 500ms;
constexpr auto kExitTimeout = 30s;
constexpr size_t kProgressWidth = 72;
constexpr unsigned kBootTimeoutSeconds = 240;
constexpr unsigned kBenchmarkBootTimeoutSeconds = 1800;
constexpr const char* kBenchmarkProfile = "fast";
constexpr unsigned kMaximumRepeat = 99;

constexpr const char* kHelp = R"(usage: zorvane ovmf [options]
       zorvane ovmf --benchmark [--sizes LIST] [--repeat N] [--baseline NAME] [--profile NAME]

Boots the Zorvane firmware image in real UEFI firmware: QEMU's q35 machine (TCG, no network)
with Debian's OVMF, from a FAT volume whose loader starts the driver and then a page checker.
The checker reads the page back from the firmware's HII database; the page goes to standard
output, exactly as `zorvane simulate` prints it, and nothing else.

Needs qemu-system-x86_64, OVMF (/usr/share/OVMF/OVMF_CODE_4M.fd and OVMF_VARS_4M.fd, or the
files named by ZORVANE_OVMF_CODE and ZORVANE_OVMF_VARS) and mtools.

options:
  --smp N             virtual processors, 1 to 255 (default 4)
  --cpu MODEL         QEMU -cpu value, model and properties (default Skylake-Server), e.g.
                      Skylake-Server,ucode-rev=0x0200006500000000
  --lang TAG          language of the page: en-US (default) or fr-FR
  --profile NAME      boot the build tree's image of profile NAME,
                      Firmware/NAME/Zorvane.efi (default qemu-q35)
  --image PATH        the driver image to boot; overrides --profile
  --dispatch          no loader: insert the profile's firmware file, Firmware/NAME/Zorvane.ffs,
                      into the DXE volume of a copy of OVMF's code (as `zorvane firmware insert`
                      does) and boot that, so that the firmware's own DXE dispatcher starts the
                      driver; the page checker is the boot application. No phases are measured
  --screenshot FILE   also open the page in the firmware's setup browser and write QEMU's
                      screen dump of it to FILE (PNG)
  --platform-records  first boot a test driver that adds the IioUds and PlatformInfo records
                      to the HOB list (and a device at 0:30.3 for the LLC register)
  --format FORMAT     text (default), lines or json, as for `zorvane simulate`
  --timeout SECONDS   bound on the whole boot (default 240; 1800 for each boot of a
                      benchmark); QEMU is ended after it
  --help              show this text

benchmark:
  --benchmark         instead of showing the page, boot the baseline's image and the chosen
                      one (--profile, default fast, or --image) one after the other on the same
                      virtual machine at every size, and print the driver's phases (start-up,
                      collection, page, total) of every boot, whether both pages read back the
                      same (every statement and string id, en-US and fr-FR), then per size the
                      medians and spread, the floor (the same boot's StartupAllAPs of an empty
                      procedure all at once + 1.1 ms + one NewPackageList of the finished page
                      list), the whole time over the floor, the baseline / chosen ratio in TSC
                      ticks, any boot whose TSC calibration is off the run's median, and the
                      goal checks: within 1.1 x the floor at every size, 100 x at the largest
  --baseline NAME     the profile to compare against (default qemu-q35)
  --sizes LIST        processor counts, comma-separated (default 16,64,255)
  --repeat N          boots of each image at each size, 1 to 99 (default 1)
  --platform-records  as above: no processor reports a missing record, so the debug port
                      stays quiet during the collection

A progress line goes to standard error while the firmware boots, when it is a terminal. After
the boot, the driver's status and its phases go to standard error.

exit status: 0 the page was read back (benchmark: every boot measured, the pages the same);
1 nothing ran (bad arguments, missing firmware or image); 2 the boot did not reach the page
checker, or the page is absent (benchmark: a boot failed or the pages differ).
)";

PageFormat ParseFormat(OptionCursor& cursor) {
  const std::string value = cursor.Value();
  if (value == "text") return PageFormat::kText;
  if (value == "lines") return PageFormat::kLines;
  if (value == "json") return PageFormat::kJson;
  cursor.Fail("--format must be text, lines or json, not '" + value + "'");
}

unsigned ParseCount(OptionCursor& cursor, const char* name, unsigned minimum, unsigned maximum) {
  const std::string value = cursor.Value();
  size_t used = 0;
  unsigned long number = 0;
  try {
    number = std::stoul(value, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != value.size() || value.empty() || number < minimum || number > maximum) {
    cursor.Fail(std::string(name) + " takes a number from " + std::to_string(minimum) + " to " +
                std::to_string(maximum) + ", not '" + value + "'");
  }
  return static_cast<unsigned>(number);
}

std::vector<unsigned> ParseSizes(OptionCursor& cursor) {
  const std::string value = cursor.Value();
  std::vector<unsigned> sizes;
  size_t start = 0;
  while (start <= value.size()) {
    const size_t comma = std::min(value.find(',', start), value.size());
    const std::string item = value.substr(start, comma - start);
    size_t used = 0;
    unsigned long number = 0;
    try {
      number = std::stoul(item, &used, 10);
    } catch (const std::exception&) {
      used = 0;
    }
    if (item.empty() || used != item.size() || number < 1 || number > kMaximumProcessors) {
      cursor.Fail("--sizes takes processor counts from 1 to " +
                  std::to_string(kMaximumProcessors) + ", comma-separated, not '" + value + "'");
    }
    sizes.push_back(static_cast<unsigned>(number));
    start = comma + 1;
  }
  return sizes;
}

std::string ParseProfileName(OptionCursor& cursor, const char* name) {
  const std::string value = cursor.Value();
  try {
    static_cast<void>(ovmf::ProfileDriverImage(value));
  } catch (const std::runtime_error&) {
    cursor.Fail(std::string(name) + " takes a profile name such as qemu-q35, not '" + value + "'");
  }
  return value;
}

std::u16string Utf16(const std::string& utf8) {
  std::u16string text;
  for (size_t index = 0; index < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[index]);
    char32_t code = byte;
    size_t length = 1;
    if (byte >= 0xE0 && index + 2 < utf8.size()) {
      code = ((byte & 0x0F) << 12) | ((utf8[index + 1] & 0x3F) << 6) | (utf8[index + 2] & 0x3F);
      length = 3;
    } else if (byte >= 0xC0 && index + 1 < utf8.size()) {
      code = ((byte & 0x1F) << 6) | (utf8[index + 1] & 0x3F);
      length = 2;
    }
    text.push_back(static_cast<char16_t>(code));
    index += length;
  }
  return text;
}

sim::ResolvedString Resolved(const std::string& text) {
  sim::ResolvedString resolved;
  resolved.resolution = sim::StringResolution::kResolved;
  resolved.text = Utf16(text);
  return resolved;
}

// The read-back page in the shape the simulator's browser view gives, so that both commands
// print it through the same formats.
sim::BrowserPage ToBrowserPage(const ovmf::PageReadBack& read_back, const std::string& language) {
  sim::BrowserPage page;
  page.language = language;
  page.title = Resolved(read_back.title);
  sim::BrowserForm form;
  form.title = page.title;
  for (const std::string& line : read_back.lines) {
    sim::BrowserStatement statement;
    statement.prompt = Resolved(line);
    form.statements.push_back(std::move(statement));
  }
  page.forms.push_back(std::move(form));
  return page;
}

// One status line, rewritten in place, on a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err) : err_(err), enabled_(isatty(STDERR_FILENO) != 0) {}
  ~ProgressLine() { Clear(); }
  void Show(std::string_view text) {
    if (!enabled_) {
      return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - started_)
                             .count();
    std::string line = "[" + std::to_string(seconds) + " s] " + std::string(text);
    std::replace_if(line.begin(), line.end(), [](char c) { return c < 0x20 || c > 0x7E; }, ' ');
    line.resize(std::min(line.size(), kProgressWidth));
    err_ << "\r" << line << "\x1b[K" << std::flush;
    shown_ = true;
  }
  void Clear() {
    if (shown_) {
      err_ << "\r\x1b[K" << std::flush;
      shown_ = false;
    }
  }

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

bool TakeScreenshot(ovmf::OvmfBoot& boot, const ovmf::PageReadBack& page,
                    const std::filesystem::path& file, std::ostream& err) {
  const std::string last_line = page.lines.empty() ? page.title : page.lines.back();
  const size_t from = boot.Transcript().Lines().size();
  boot.SendKeys("b");
  if (!boot.WaitForScreen(last_line, kScreenTimeout)) {
    err << kCommand << ": the setup browser did not show the page\n";
    return false;
  }
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  boot.Screenshot(file);
  boot.SendKeys("\x1b");
  return boot.WaitForLine("ZCHECK ready", kScreenTimeout, from).has_value();
}

}  // namespace

OvmfOptions ParseOvmfOptions(std::span<const std::string> arguments) {
  OvmfOptions options;
  OptionCursor cursor(kCommand, arguments);
  while (cursor.Next()) {
    const std::string& name = cursor.Name();
    if (name == "--help" || name == "-h") {
      cursor.NoValue();
      options.help = true;
    } else if (name == "--smp") {
      options.processors = ParseCount(cursor, "--smp", 1, kMaximumProcessors);
    } else if (name == "--cpu") {
      options.cpu = cursor.Value();
      if (options.cpu.empty()) {
        cursor.Fail("--cpu needs a QEMU CPU model, e.g. Skylake-Server");
      }
    } else if (name == "--lang") {
      options.language = cursor.Value();
    } else if (name == "--profile") {
      options.profile = ParseProfileName(cursor, "--profile");
    } else if (name == "--baseline") {
      options.baseline = ParseProfileName(cursor, "--baseline");
    } else if (name == "--benchmark") {
      cursor.NoValue();
      options.benchmark = true;
    } else if (name == "--sizes") {
      options.sizes = ParseSizes(cursor);
    } else if (name == "--repeat") {
      options.repeat = ParseCount(cursor, "--repeat", 1, kMaximumRepeat);
    } else if (name == "--image") {
      options.image = cursor.Value();
    } else if (name == "--screenshot") {
      options.screenshot = cursor.Value();
    } else if (name == "--platform-records") {
      cursor.NoValue();
      options.platform_records = true;
    } else if (name == "--dispatch") {
      cursor.NoValue();
      options.dispatch = true;
    } else if (name == "--format") {
      options.format = ParseFormat(cursor);
    } else if (name == "--timeout") {
      options.timeout_seconds = ParseCount(cursor, "--timeout", 10, 3600);
    } else {
      cursor.Unknown();
    }
  }
  if (options.dispatch) {
    // The firmware file is the profile's; the platform-record driver is started by the loader,
    // which a dispatched boot has not.
    if (options.image) {
      cursor.Fail("--dispatch boots the profile's Zorvane.ffs; choose it with --profile, not --image");
    }
    if (options.platform_records) {
      cursor.Fail("--platform-records needs the loader, which starts the record driver before "
                  "Zorvane; a dispatched boot has none");
    }
    if (options.benchmark) {
      cursor.Fail("--benchmark measures the phases the loader probes; --dispatch has no loader");
    }
  }
  return options;
}

namespace {

int RunBenchmark(const OvmfOptions& options, std::ostream& out, std::ostream& err) {
  ovmf::PhaseBenchmarkOptions benchmark;
  benchmark.baseline = {options.baseline, ovmf::ProfileDriverImage(options.baseline)};
  const std::string contender = options.profile.value_or(kBenchmarkProfile);
  benchmark.contender = {options.image ? options.image->filename().string() : contender,
                         options.image.value_or(ovmf::ProfileDriverImage(contender))};
  benchmark.processor_counts = options.sizes;
  benchmark.repeat = options.repeat;
  benchmark.cpu = options.cpu;
  benchmark.platform_records = options.platform_records;
  benchmark.time_limit_per_boot =
      std::chrono::seconds(options.timeout_seconds.value_or(kBenchmarkBootTimeoutSeconds));
  for (const ovmf::BenchmarkImage* image : {&benchmark.baseline, &benchmark.contender}) {
    if (!std::filesystem::is_regular_file(image->driver)) {
      err << kCommand << ": driver image not found: " << image->driver.string() << "\n";
      return kExitUsageOrSetupError;
    }
  }
  try {
    return ovmf::RunPhaseBenchmark(benchmark, out, err).complete ? kExitSuccess
                                                                 : kExitDriverFailed;
  } catch (const std::exception& error) {
    err << kCommand << ": " << error.what() << "\n";
    return kExitUsageOrSetupError;
  }
}

void ReportDriverRun(const ovmf::CheckerReport& report, std::ostream& err) {
  if (!report.driver_run) {
    return;
  }
  err << "driver: status 0x" << std::hex << report.driver_run->status << std::dec;
  std::string why;
  if (const auto phases = ovmf::ComputeDriverPhases(report.phase_marks, &why)) {
    err << ", " << static_cast<uint64_t>(phases->Microseconds(phases->total_ticks))
        << " us from entry to return: start-up "
        << static_cast<uint64_t>(phases->Microseconds(phases->startup_ticks)) << " us, collection "
        << static_cast<uint64_t>(phases->Microseconds(phases->collection_ticks)) << " us, page "
        << static_cast<uint64_t>(phases->Microseconds(phases->page_ticks)) << " us ("
        << phases->total_ticks << " ticks at " << phases->tsc_frequency_hz << " Hz)\n";
  } else {
    err << ", " << report.driver_run->ticks << " ticks from entry to return; no phases: " << why
        << "\n";
  }
}

}  // namespace

int RunOvmf(const OvmfOptions& options, std::ostream& out, std::ostream& err) {
  if (options.help) {
    out << kHelp;
    return kExitSuccess;
  }
  if (options.benchmark) {
    return RunBenchmark(options, out, err);
  }
  const unsigned timeout_seconds = options.timeout_seconds.value_or(kBootTimeoutSeconds);
  ProgressLine progress(err);
  ovmf::BootOptions boot_options;
  boot_options.processors = options.processors;
  boot_options.cpu = options.cpu;
  boot_options.images.driver =
      options.image.value_or(ovmf::ProfileDriverImage(options.profile.value_or(ovmf::kDefaultOvmfProfile)));
  boot_options.platform_records = options.platform_records;
  boot_options.llc_register_device = options.platform_records;
  if (options.dispatch) {
    boot_options.volume_boot = ovmf::VolumeBoot::kPageChecker;
    boot_options.dispatched_files = {
        ovmf::ProfileDriverFile(options.profile.value_or(ovmf::kDefaultOvmfProfile))};
  }
  boot_options.time_limit = std::chrono::seconds(timeout_seconds);
  boot_options.progress = [&](std::string_view line) { progress.Show(line); };

  std::optional<ovmf::OvmfBoot> boot;
  try {
    progress.Show("starting QEMU");
    boot.emplace(boot_options);
  } catch (const std::exception& error) {
    progress.Clear();
    err << kCommand << ": " << error.what() << "\n";
    return kExitUsageOrSetupError;
  }
  try {
    const auto ready = boot->WaitForLine("ZCHECK ready", std::chrono::seconds(timeout_seconds));
    const std::chrono::milliseconds ready_ms = boot->Elapsed();
    const ovmf::CheckerReport report = ovmf::ReadCheckerReport(boot->Transcript());
    if (!ready) {
      progress.Clear();
      boot->KeepWorkDir();
      err << kCommand << ": the firmware did not reach the page checker within "
          << timeout_seconds << " s; console log in " << boot->WorkDir().string() << "\n";
      return kExitDriverFailed;
    }
    const auto page = report.pages.find(options.language);
    if (!report.package_lists || *report.package_lists == 0) {
      progress.Clear();
      err << kCommand << ": the firmware's HII database holds no page\n";
      boot->SendKeys("q");
      return kExitDriverFailed;
    }
    if (page == report.pages.end()) {
      progress.Clear();
      err << kCommand << ": --lang " << options.language
          << ": the page checker reads en-US and fr-FR only\n";
      boot->SendKeys("q");
      return kExitUsageOrSetupError;
    }
    if (!page->second.complete) {
      progress.Clear();
      boot->KeepWorkDir();
      err << kCommand << ": the page checker's report of the page is incomplete; console log in "
          << boot->WorkDir().string() << "\n";
      boot->SendKeys("q");
      return kExitDriverFailed;
    }
    int status = kExitSuccess;
    if (options.screenshot) {
      progress.Show("opening the page in the setup browser");
      if (!TakeScreenshot(*boot, page->second, *options.screenshot, err)) {
        status = kExitDriverFailed;
      }
    }
    progress.Show("shutting down");
    boot->SendKeys("q");
    const bool exited = boot->WaitForExit(kExitTimeout);
    progress.Clear();
    for (const std::string& assertion : report.assertions) {
      err << "debug port: " << assertion << "\n";
    }
    ReportDriverRun(report, err);
    if (options.dispatch) {
      err << "driver: started by the firmware's DXE dispatcher from the flash image; "
          << ready_ms.count() << " ms from QEMU's start to the page checker\n";
    }
    if (!exited) {
      err << kCommand << ": QEMU did not shut down by itself; ended it\n";
    }
    WritePage(out, ToBrowserPage(page->second, options.language), options.format);
    return status;
  } catch (const std::exception& error) {
    progress.Clear();
    boot->KeepWorkDir();
    err << kCommand << ": " << error.what() << "; logs in " << boot->WorkDir().string() << "\n";
    return kExitDriverFailed;
  }
}

Subcommand OvmfSubcommand() {
  return MakeSubcommand("ovmf", "boot the firmware image in QEMU with OVMF and show its page",
                        ParseOvmfOptions, RunOvmf);
}

}  // namespace zorvane::tool
