/*
 * Turns the arguments of the subcommand into an OvmfOptions, then either boots one image under
 * QEMU and prints the page it reads back, or hands the settings to the phase benchmark. Option
 * combinations are checked before anything starts, and the files to boot are looked for before
 * QEMU runs. A single boot is a dialogue: single keys go to the page checker, its answers are
 * awaited as transcript lines starting with ZCHECK, and each wait must match the key sent before
 * it. What the boot yields gathers in an OvmfOutcome, which is reported once the progress line is
 * gone; the worst failure recorded there becomes the exit status.
 */
#include "Tools/OvmfCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "Tools/CommandLine.h"
#include "Tools/Ovmf/CheckerReport.h"
#include "Tools/Ovmf/DispatchFlash.h"
#include "Tools/Ovmf/DriverPhases.h"
#include "Tools/Ovmf/OvmfBoot.h"
#include "Tools/Ovmf/PhaseBenchmark.h"
#include "Tools/Ovmf/PhasePlot.h"
#include "Tools/PageFields.h"
#include "Tools/ReportDocument.h"

namespace zorvane::tool {

namespace {

using namespace std::chrono_literals;

constexpr const char* kCommand = "zorvane ovmf";
// TCG emulates up to 255 virtual processors on q35.
constexpr unsigned kMaximumProcessors = 255;
// Bounds each wait of TakeScreenshot on its own, so the whole exchange with the setup browser can
// take several times as long.
constexpr auto kScreenTimeout = 60s;
constexpr auto kSettle = 500ms;
// Time QEMU gets to end after the checker was told to quit; running over it gives a message, not a
// failure.
constexpr auto kExitTimeout = 30s;
// Progress text is cut to this width because a line that wrapped could not be erased by a carriage
// return and an erase to the end of the line.
constexpr size_t kProgressWidth = 72;
constexpr unsigned kBootTimeoutSeconds = 240;
constexpr unsigned kMinimumTimeoutSeconds = 10;
constexpr unsigned kMaximumTimeoutSeconds = 3600;
constexpr unsigned kBenchmarkBootTimeoutSeconds = 1800;
// Stands in for a missing --profile in a benchmark, where a single boot takes
// ovmf::kDefaultOvmfProfile instead. That is why OvmfOptions::profile has no default of its own.
constexpr const char* kBenchmarkProfile = "fast";
constexpr unsigned kMaximumRepeat = 99;

// The defaults and ranges in this text are typed out by hand, so a change to the constants above
// or to the defaults in OvmfOptions has to be repeated here.
constexpr const char* kHelp = R"(usage: zorvane ovmf [options]
       zorvane ovmf --benchmark [--sizes LIST] [--repeat N] [--baseline NAME] [--profile NAME]
                            [--plot FILE.svg] [--measurements FILE.md]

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
  --lang TAG          language of the page: en-US (default) or fr-FR, in any case; the setup
                      browser of --screenshot shows that language too
  --profile NAME      boot the image of profile NAME, Firmware/NAME/Zorvane.efi next to the
                      tool (default qemu-q35)
  --image PATH        the driver image to boot; overrides --profile
  --dispatch          no loader: insert the profile's firmware file, Firmware/NAME/Zorvane.ffs,
                      into the DXE volume of a copy of OVMF's code (as `zorvane firmware insert`
                      does) and boot that, so that the firmware's own DXE dispatcher starts the
                      driver; the page checker is the boot application. No phases are measured
  --screenshot FILE   also open the page in the firmware's setup browser and write QEMU's
                      screen dump of it to FILE (PNG)
  --platform-records  first boot a test driver that adds the IioUds and PlatformInfo records
                      to the HOB list (and a device at 0:30.3 for the LLC register)
  --format FORMAT     text (default), lines, table or json, as for `zorvane simulate` (json:
                      one document, with the driver's phases)
  --timeout SECONDS   bound on the whole boot, 10 to 3600 (default 240; 1800 for each boot of
                      a benchmark); QEMU is ended after it
  --keep              keep the boot's temporary folder (volume, logs) and name it; without
                      it the folder is removed on every path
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
  --sizes LIST        processor counts from 1 to 255, comma-separated (default 16,64,255)
  --repeat N          boots of each image at each size, 1 to 99 (default 5), the order of
                      the two images swapped every round
  --platform-records  as above: no processor reports a missing record, so the debug port
                      stays quiet during the collection
  --plot FILE         also draw the phases of both images against the processor count (log
                      scales), with the firmware's own empty dispatch as reference, as SVG
  --measurements FILE put the summary as Markdown into FILE between its lines
                      "<!-- benchmark -->" and "<!-- /benchmark -->" (as in
                      Documentation/Measurements.md), once every boot of the run completed and
                      both pages read back the same; FILE and its markers are checked first
  --sizes, --repeat, --baseline, --plot and --measurements belong to --benchmark; --screenshot,
  --format, --lang and --keep do not go with it.

Every option is checked before QEMU starts. A progress line goes to standard error while the
firmware boots, when it is a terminal. After the boot, the driver's status and its phases go
to standard error. When QEMU ends early or never answers, the error says so with the end of
QEMU's own log.

)";

// Accepts a name when ProfileDriverImage does, and turns that function's runtime_error into a
// usage error naming the option. The name is returned rather than the path, since RunOvmf derives
// either the driver image or the firmware file from it.
std::string ParseProfileName(OptionCursor& cursor, const char* name) {
  const std::string value = cursor.Value();
  try {
    static_cast<void>(ovmf::ProfileDriverImage(value));
  } catch (const std::runtime_error&) {
    cursor.Fail(std::string(name) + " takes a profile name such as qemu-q35, not '" + value + "'");
  }
  return value;
}

// The read-back page as the commands print it.
PageText ToPageText(const ovmf::PageReadBack& read_back, const std::string& language) {
  // Only the title, language and lines are filled in; the other fields of PageText keep their
  // defaults.
  PageText page;
  page.title = read_back.title;
  page.language = language;
  page.lines = read_back.lines;
  return page;
}

// One status line, rewritten in place, on a terminal.
class ProgressLine {
 public:
  // The terminal test is on the process's standard error, whatever stream is passed in. Without a
  // terminal Show returns at once, shown_ stays false and Clear writes nothing either.
  explicit ProgressLine(std::ostream& err) : err_(err), enabled_(isatty(STDERR_FILENO) != 0) {}
  ~ProgressLine() { Clear(); }
  void Show(std::string_view text) {
    if (!enabled_) {
      return;
    }
    // Counts from the construction of this object, not from the previous call, so the number keeps
    // growing over the whole boot.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - started_)
                             .count();
    std::string line = "[" + std::to_string(seconds) + " s] " + std::string(text);
    // A newline or escape sequence in the text would move the cursor off the line. Bytes above
    // 0x7E are caught whether char is signed or not: as negative values they fall below 0x20.
    std::replace_if(line.begin(), line.end(), [](char c) { return c < 0x20 || c > 0x7E; }, ' ');
    // After the replacement one byte is one column, so the size can be compared with a width. The
    // minimum keeps resize from padding a shorter line with null characters.
    line.resize(std::min(line.size(), kProgressWidth));
    // Erasing to the end of the line removes what a longer earlier text left behind. The flush is
    // needed because no newline follows.
    err_ << "\r" << line << "\x1b[K" << std::flush;
    shown_ = true;
  }
  // Can be called repeatedly: only the first call after a Show writes anything, so the destructor
  // adds no stray escape sequence.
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

// The browser shows pages in the platform language, so it is set to the page's before the
// browser opens (the variable store is this boot's own copy).
bool TakeScreenshot(ovmf::OvmfBoot& boot, const ovmf::PageReadBack& page,
                    const std::string& language, const std::filesystem::path& file) {
  // The text whose appearance shows that the browser has the page open: the last statement, or the
  // title when there are no statements.
  const std::string last_line = page.lines.empty() ? page.title : page.lines.back();
  // Taken before the key is sent, so that the wait looks only at lines printed from here on and
  // cannot miss a quick answer.
  const size_t language_from = boot.Transcript().Lines().size();
  boot.SendKeys(language == "fr-FR" ? "f" : "e");
  const auto language_set = boot.WaitForLine("ZCHECK lang ", kScreenTimeout, language_from);
  // The wait matches on the start of the answer and yields the line's index; the comparison then
  // accepts only 0. An answer of "ZCHECK lang 5" ends the wait at once but makes the screenshot
  // fail.
  if (!language_set || boot.Transcript().Lines()[*language_set] != "ZCHECK lang 0") {
    return false;
  }
  // "ZCHECK ready" is already in the transcript from the start of the checker. Without this
  // starting point the last wait below would find that old line and return before the browser has
  // closed.
  const size_t from = boot.Transcript().Lines().size();
  boot.SendKeys("b");
  if (!boot.WaitForScreen(last_line, kScreenTimeout)) {
    return false;
  }
  // The awaited text may be on the screen while the rest is still being drawn, so the dump comes
  // only after this pause.
  boot.WaitForQuiet(kSettle, kScreenTimeout);
  boot.Screenshot(file);
  // Escape leaves the browser. The checker must report ready again before the caller goes on,
  // because the caller's next key, q, is meant for the checker and not for the browser.
  boot.SendKeys("\x1b");
  return boot.WaitForLine("ZCHECK ready", kScreenTimeout, from).has_value();
}

// The options of one boot: the machine, the image and what to do with the page. False when
// the cursor's option is none of them.
bool ParseBootOption(OptionCursor& cursor, OvmfOptions& options) {
  const std::string& name = cursor.Name();
  if (name == "--smp") {
    options.processors = static_cast<unsigned>(cursor.Number(1, kMaximumProcessors));
  } else if (name == "--cpu") {
    options.cpu = cursor.Value();
    // An empty value would otherwise replace the default model and be passed on to the boot.
    if (options.cpu.empty()) {
      cursor.Fail("--cpu needs a QEMU CPU model, e.g. Skylake-Server");
    }
  } else if (name == "--lang") {
    options.language = cursor.PageLanguage();
  } else if (name == "--profile") {
    options.profile = ParseProfileName(cursor, "--profile");
  } else if (name == "--image") {
    // Whether the file exists is tested later, by RunOvmf or RunBenchmark, before any boot.
    options.image = cursor.Value();
  } else if (name == "--screenshot") {
    options.screenshot = cursor.OutputPath();
  } else if (name == "--platform-records") {
    cursor.NoValue();
    options.platform_records = true;
  } else if (name == "--dispatch") {
    cursor.NoValue();
    options.dispatch = true;
  } else if (name == "--format") {
    options.format = PageFormatNamed(cursor.Choice(kPageFormatNames));
  } else if (name == "--timeout") {
    options.timeout_seconds =
        static_cast<unsigned>(cursor.Number(kMinimumTimeoutSeconds, kMaximumTimeoutSeconds));
  } else if (name == "--keep") {
    cursor.NoValue();
    options.keep = true;
  } else {
    // Not an error yet: ParseOvmfOptions offers the option to ParseBenchmarkOption next and
    // rejects it only when both return false.
    return false;
  }
  return true;
}

// --benchmark and the options only it takes. False when the cursor's option is none of them.
bool ParseBenchmarkOption(OptionCursor& cursor, OvmfOptions& options) {
  const std::string& name = cursor.Name();
  if (name == "--benchmark") {
    cursor.NoValue();
    options.benchmark = true;
  } else if (name == "--baseline") {
    options.baseline = ParseProfileName(cursor, "--baseline");
  } else if (name == "--sizes") {
    // Drops the default sizes, so that `--sizes 8` means 8 alone and not 16, 64, 255 and 8. A
    // second --sizes likewise replaces the first.
    options.sizes.clear();
    for (const uint64_t size : cursor.NumberList(1, kMaximumProcessors)) {
      options.sizes.push_back(static_cast<unsigned>(size));
    }
  } else if (name == "--repeat") {
    options.repeat = static_cast<unsigned>(cursor.Number(1, kMaximumRepeat));
  } else if (name == "--plot") {
    options.plot = cursor.OutputPath();
  } else if (name == "--measurements") {
    // This file is read as well as written: it must already exist and hold its markers, which
    // MeasurementsPageUsable tests before the first boot.
    options.measurements = cursor.Value();
  } else {
    return false;
  }
  return true;
}

// Runs after the last argument has been read, so a conflict is found in whichever order the
// options were given.
void CheckOptionsGoTogether(const OptionCursor& cursor, const OvmfOptions& options) {
  if (options.dispatch) {
    // The firmware file is the profile's; the platform-record driver is started by the loader,
    // which a dispatched boot has not.
    if (options.image) {
      cursor.Fail("--dispatch boots the profile's Zorvane.ffs; choose it with --profile, "
                  "not --image");
    }
    if (options.platform_records) {
      cursor.Fail("--platform-records needs the loader, which starts the record driver before "
                  "Zorvane; a dispatched boot has none");
    }
    if (options.benchmark) {
      cursor.Fail("--benchmark measures the phases the loader probes; --dispatch has no loader");
    }
  }
  // These two checks ask the cursor which options were given, because the values cannot tell:
  // `--sizes 16,64,255` leaves the same OvmfOptions as no --sizes at all.
  cursor.OnlyWith("--benchmark", options.benchmark,
                  {"--sizes", "--repeat", "--baseline", "--plot", "--measurements"});
  cursor.NotWith("--benchmark", options.benchmark,
                 {"--screenshot", "--format", "--lang", "--keep"});
}

}  // namespace

OvmfOptions ParseOvmfOptions(std::span<const std::string> arguments) {
  OvmfOptions options;
  OptionCursor cursor(kCommand, arguments);
  while (cursor.Next()) {
    if (cursor.IsHelp()) {
      // Only sets a flag. The loop does not stop here, and the combination check below still
      // applies.
      options.help = true;
    } else if (!ParseBootOption(cursor, options) && !ParseBenchmarkOption(cursor, options)) {
      cursor.Unknown();
    }
  }
  CheckOptionsGoTogether(cursor, options);
  return options;
}

namespace {

// Gives nullopt when the file cannot be opened. An empty file gives an empty string instead,
// because inserting no characters sets the fail bit of text and not that of in.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    return std::nullopt;
  }
  return text.str();
}

// Whether the file can take the summary: readable, with both markers.
bool MeasurementsPageUsable(const std::filesystem::path& path, std::ostream& err) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    err << kCommand << ": --measurements " << path.string() << ": cannot be read\n";
    return false;
  }
  // A trial replacement whose result is thrown away; only whether the markers were found counts.
  // Finding out now avoids losing the summary after a long run.
  if (!ovmf::ReplaceBenchmarkBlock(*text, "")) {
    err << kCommand << ": --measurements " << path.string()
        << ": no line \"<!-- benchmark -->\" followed by a line \"<!-- /benchmark -->\"\n";
    return false;
  }
  return true;
}

// Reads the file again rather than reusing the text checked before the run, so edits made outside
// the block while the benchmark was running are kept.
bool WriteMeasurementsPage(const std::filesystem::path& path,
                           const ovmf::PhaseBenchmarkResults& results, std::ostream& err) {
  std::ostringstream block;
  ovmf::WriteBenchmarkMarkdown(block, results);
  const std::optional<std::string> text = ReadWholeFile(path);
  const std::optional<std::string> updated =
      text ? ovmf::ReplaceBenchmarkBlock(*text, block.str()) : std::nullopt;
  // Empty both when the file can no longer be read and when its markers are missing.
  if (!updated) {
    err << kCommand << ": --measurements " << path.string()
        << ": its benchmark markers are gone; not written\n";
    return false;
  }
  // Opening empties the file, so this has to come after the complete new text is in memory and the
  // marker check has passed.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << *updated;
  // Written text may still sit in the buffer, so an error such as a full disk can show up only at
  // the flush. A failed open is caught here too, since it leaves the stream in a failed state.
  if (!out.flush()) {
    err << kCommand << ": --measurements " << path.string() << ": cannot be written\n";
    return false;
  }
  return true;
}

// Checks every input first, runs the benchmark, then writes the plot and after it the measurements
// page. A plot that cannot be written ends the command before the measurements page is touched.
int RunBenchmark(const OvmfOptions& options, std::ostream& out, std::ostream& err) {
  ovmf::PhaseBenchmarkOptions benchmark;
  benchmark.baseline = {options.baseline, ovmf::ProfileDriverImage(options.baseline)};
  const std::string contender = options.profile.value_or(kBenchmarkProfile);
  // An explicit image replaces both label and path: `--image out/Test.efi` is labelled Test.efi.
  // The argument of value_or is evaluated even then, so the profile name must still be one that
  // ProfileDriverImage accepts.
  benchmark.contender = {options.image ? options.image->filename().string() : contender,
                         options.image.value_or(ovmf::ProfileDriverImage(contender))};
  benchmark.processor_counts = options.sizes;
  benchmark.repeat = options.repeat;
  benchmark.cpu = options.cpu;
  benchmark.platform_records = options.platform_records;
  benchmark.time_limit_per_boot =
      std::chrono::seconds(options.timeout_seconds.value_or(kBenchmarkBootTimeoutSeconds));
  // Both images are looked for up front; otherwise a missing one would surface only when its turn
  // to boot came.
  for (const ovmf::BenchmarkImage* image : {&benchmark.baseline, &benchmark.contender}) {
    if (!std::filesystem::is_regular_file(image->driver)) {
      err << kCommand << ": driver image not found: " << image->driver.string() << "\n";
      return kExitUsageOrSetupError;
    }
  }
  if (options.measurements && !MeasurementsPageUsable(*options.measurements, err)) {
    return kExitUsageOrSetupError;
  }
  try {
    const ovmf::PhaseBenchmarkResults results = ovmf::RunPhaseBenchmark(benchmark, out, err);
    // The plot is drawn from whatever results came back, even from an incomplete run, unlike the
    // measurements page.
    if (options.plot) {
      std::ofstream plot(*options.plot, std::ios::trunc);
      plot << ovmf::PhasePlotSvg(results);
      if (!plot.flush()) {
        err << kCommand << ": --plot " << options.plot->string() << ": cannot be written\n";
        return kExitUsageOrSetupError;
      }
    }
    if (options.measurements) {
      // An incomplete run leaves the page as it was. The command still goes on to the return
      // below, which reports kExitDriverFailed.
      if (!results.complete) {
        err << kCommand << ": --measurements " << options.measurements->string()
            << ": not written, the run is incomplete\n";
      } else if (!WriteMeasurementsPage(*options.measurements, results, err)) {
        return kExitUsageOrSetupError;
      }
    }
    return results.complete ? kExitSuccess : kExitDriverFailed;
  } catch (const std::exception& error) {
    // Covers the plot and the Markdown as well as the boots, since all of them run inside the try
    // block.
    err << kCommand << ": " << error.what() << "\n";
    return kExitHarnessFailed;
  }
}

// Writes nothing when the checker reported no driver run. Otherwise one line gives the status and
// either the phases or, if the marks do not yield them, the raw ticks with the reason.
void ReportDriverRun(const ovmf::CheckerReport& report, std::ostream& err) {
  if (!report.driver_run) {
    return;
  }
  // Number base is a lasting setting of the stream, so it is set back to decimal before the tick
  // counts and times that follow.
  err << "driver: status 0x" << std::hex << report.driver_run->status << std::dec;
  std::string why;
  if (const auto phases = ovmf::ComputeDriverPhases(report.phase_marks, &why)) {
    // The casts drop fractions: 10.6, 20.6 and 30.6 us are shown as 10, 20 and 30, so the shown
    // parts need not add up to the shown total.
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

// Null when the marks do not yield phases; the reason is not repeated in the document, as
// ReportDriverRun writes it to the error stream. Ticks and frequency are included unrounded so
// that a reader can compute finer times than the whole microseconds.
nlohmann::ordered_json PhasesJson(const ovmf::CheckerReport& report) {
  const auto phases = ovmf::ComputeDriverPhases(report.phase_marks);
  if (!phases) {
    return nullptr;
  }
  const auto us = [&](uint64_t ticks) {
    return static_cast<uint64_t>(phases->Microseconds(ticks));
  };
  return {{"startup_us", us(phases->startup_ticks)},
          {"collection_us", us(phases->collection_ticks)},
          {"page_us", us(phases->page_ticks)},
          {"total_us", us(phases->total_ticks)},
          {"total_ticks", phases->total_ticks},
          {"tsc_hz", phases->tsc_frequency_hz},
          {"string_calls", phases->string_calls},
          {"list_updates", phases->list_updates}};
}

// What one boot in OVMF leaves for the report and the exit status.
struct OvmfOutcome {
  int status = kExitSuccess;
  std::vector<std::string> problems;
  std::optional<PageText> page;
  std::optional<ovmf::CheckerReport> report;
  std::optional<std::chrono::milliseconds> ready_after;  // from QEMU's start to the checker
  // A harness failure outranks a failed page, which outranks success.
  void Fail(int exit_status, std::string problem) {
    // Relies on the numeric order of the exit constants: success lowest, harness failure highest.
    // A driver failure recorded after a harness failure adds its text but cannot lower the status.
    status = std::max(status, exit_status);
    problems.push_back(std::move(problem));
  }
};

// Fields this command has no value for, such as aborted and pool, are written as null rather than
// left out, so the keys are the same after every boot, failed or not.
void WriteOvmfDocument(const OvmfOptions& options, const ovmf::BootOptions& boot,
                       const OvmfOutcome& outcome, std::ostream& out) {
  using json = nlohmann::ordered_json;
  // Null when QEMU could not be started or its transcript was never read; every use below has to
  // allow for that.
  const ovmf::CheckerReport* report = outcome.report ? &*outcome.report : nullptr;
  json status = nullptr;
  if (report != nullptr && report->driver_run) {
    status = StatusJson(report->driver_run->status);
  }
  // The JSON library turns a list of pairs that each begin with a string into an object, and
  // ordered_json keeps the members in the order written here.
  json document = {
      {"tool", ToolJson()},
      {"command", "ovmf"},
      {"language", options.language},
      {"machine",
       {{"qemu_machine", "q35"},
        {"cpu", options.cpu},
        {"processors", options.processors},
        {"platform_records", options.platform_records},
        {"dispatched", options.dispatch}}},
      {"driver", boot.images.driver.string()},
      {"status", status},
      {"aborted", nullptr},
      {"debug_port",
       {{"bytes", nullptr},
        {"text", nullptr},
        {"assertions", report != nullptr ? json(report->assertions) : json::array()}}},
      {"pool", nullptr},
      {"faults",
       {{"processor_exceptions", report != nullptr ? json(report->exceptions) : json::array()}}},
      {"page", PageJsonOrNull(outcome.page)},
      {"phases", report != nullptr ? PhasesJson(*report) : json(nullptr)},
      {"problems", outcome.problems},
      {"exit_status", outcome.status},
  };
  WriteJsonDocument(out, document);
}

// Boots once and reads the page back; the outcome says what went wrong, if anything.
OvmfOutcome BootAndReadPage(const OvmfOptions& options, const ovmf::BootOptions& boot_options,
                            unsigned timeout_seconds, ProgressLine& progress, std::ostream& err) {
  OvmfOutcome outcome;
  // An optional, so that construction can have its own try block while the object lives on to the
  // end of the function. If construction throws there is no boot to keep a folder for, and the
  // message goes out without the hint about logs.
  std::optional<ovmf::OvmfBoot> boot;
  try {
    progress.Show("starting QEMU");
    boot.emplace(boot_options);
    // Requested straight after the start, so the folder also survives any failure further down.
    if (options.keep) {
      boot->KeepWorkDir();
    }
  } catch (const std::exception& error) {
    outcome.Fail(kExitHarnessFailed, error.what());
    return outcome;
  }
  const std::string logs = options.keep ? "; its folder is kept: " + boot->WorkDir().string()
                                        : "; --keep keeps its folder and logs";
  try {
    const auto ready = boot->WaitForLine("ZCHECK ready", std::chrono::seconds(timeout_seconds));
    outcome.ready_after = boot->Elapsed();
    // Read before the result of the wait is looked at, so that assertions and a driver status
    // printed before a hang or crash still reach the user. It is a snapshot: answers to later keys
    // are not in it.
    outcome.report = ovmf::ReadCheckerReport(boot->Transcript());
    const ovmf::CheckerReport& report = *outcome.report;
    if (!ready) {
      // A QEMU process that has gone counts as a harness failure. One still running without a
      // ready checker counts against the driver, which may have stalled the firmware.
      if (boot->QemuExitStatus()) {
        outcome.Fail(kExitHarnessFailed,
                     "QEMU ended before the page checker was ready" + boot->QemuEndText());
      } else {
        outcome.Fail(kExitDriverFailed, "the firmware did not reach the page checker within " +
                                            std::to_string(timeout_seconds) + " s" + logs);
      }
      return outcome;
    }
    // Recorded without returning, so the page is still read and shown. EFI_ERROR is true only for
    // codes with the top bit set, so a UEFI warning status does not count as a failure.
    if (report.driver_run && EFI_ERROR(static_cast<EFI_STATUS>(report.driver_run->status))) {
      outcome.Fail(kExitDriverFailed, "the driver returned an error");
    }
    const auto page = report.pages.find(options.language);
    // Tested before the page itself: with no package list there is no page either, and calling the
    // report incomplete would hide the real cause.
    if (!report.package_lists || *report.package_lists == 0) {
      outcome.Fail(kExitDriverFailed, "page: absent: the firmware's HII database holds no page");
    } else if (page == report.pages.end() || !page->second.complete) {
      outcome.Fail(kExitDriverFailed, "page: the page checker's report of the page in " +
                                          options.language + " is incomplete" + logs);
    } else {
      // Stored before it is judged, so a page with problems is still printed, next to the messages
      // and a failing exit status.
      outcome.page = ToPageText(page->second, options.language);
      for (const std::string& problem : PageProblems(*outcome.page, ReadPageFields(*outcome.page))) {
        outcome.Fail(kExitDriverFailed, "page: incomplete: " + problem);
      }
      // Reached only with a completely read page, because its last line is what TakeScreenshot
      // waits for.
      if (options.screenshot &&
          !TakeScreenshot(*boot, page->second, options.language, *options.screenshot)) {
        outcome.Fail(kExitDriverFailed, "the setup browser did not show the page");
      }
    }
    progress.Show("shutting down");
    // Sent whether or not a page was found; only the early return for a checker that never became
    // ready skips it.
    boot->SendKeys("q");
    if (!boot->WaitForExit(kExitTimeout)) {
      err << kCommand << ": QEMU did not shut down by itself; ended it\n";
    }
  } catch (const std::exception& error) {
    // What was recorded before the exception stays in the outcome, so a page already read is still
    // printed.
    outcome.Fail(kExitHarnessFailed, error.what() + logs);
  }
  return outcome;
}

}  // namespace

// Help comes first, so it wins even beside --benchmark. For a single boot the settings are built
// and the files checked before QEMU starts, and all reporting waits until the boot is over.
int RunOvmf(const OvmfOptions& options, std::ostream& out, std::ostream& err) {
  if (options.help) {
    out << kHelp << kExitStatusHelp;
    return kExitSuccess;
  }
  if (options.benchmark) {
    return RunBenchmark(options, out, err);
  }
  // One figure serves twice: as the limit on the machine in boot_options and as the longest wait
  // for the checker.
  const unsigned timeout_seconds = options.timeout_seconds.value_or(kBootTimeoutSeconds);
  ovmf::BootOptions boot_options;
  boot_options.processors = options.processors;
  boot_options.cpu = options.cpu;
  boot_options.images.driver = options.image.value_or(
      ovmf::ProfileDriverImage(options.profile.value_or(ovmf::kDefaultOvmfProfile)));
  boot_options.platform_records = options.platform_records;
  boot_options.llc_register_device = options.platform_records;
  // The volume then starts the page checker directly, and the driver comes from the firmware file.
  // In a normal boot dispatched_files stays empty and the check below has nothing to do.
  if (options.dispatch) {
    boot_options.volume_boot = ovmf::VolumeBoot::kPageChecker;
    boot_options.dispatched_files = {
        ovmf::ProfileDriverFile(options.profile.value_or(ovmf::kDefaultOvmfProfile))};
  }
  boot_options.time_limit = std::chrono::seconds(timeout_seconds);
  for (const std::filesystem::path& input : boot_options.dispatched_files) {
    if (!std::filesystem::is_regular_file(input)) {
      err << kCommand << ": firmware file not found: " << input.string() << "\n";
      return kExitUsageOrSetupError;
    }
  }
  if (!std::filesystem::is_regular_file(boot_options.images.driver)) {
    err << kCommand << ": driver image not found: " << boot_options.images.driver.string() << "\n";
    return kExitUsageOrSetupError;
  }

  OvmfOutcome outcome;
  {
    // The block ends the life of the progress line, which erases it before the messages below are
    // written to the same stream.
    ProgressLine progress(err);
    // Refers to progress and must not be called after this block. The boot object is local to
    // BootAndReadPage and is gone by then; later code reads only the image path from boot_options.
    boot_options.progress = [&](std::string_view line) { progress.Show(line); };
    outcome = BootAndReadPage(options, boot_options, timeout_seconds, progress, err);
  }
  if (outcome.report) {
    for (const std::string& assertion : outcome.report->assertions) {
      err << "debug port: " << assertion << "\n";
    }
    ReportDriverRun(*outcome.report, err);
    if (options.dispatch && outcome.ready_after) {
      err << "driver: started by the firmware's DXE dispatcher from the flash image; "
          << outcome.ready_after->count() << " ms from QEMU's start to the page checker\n";
    }
  }
  for (const std::string& problem : outcome.problems) {
    err << kCommand << ": " << problem << "\n";
  }
  // The document is written even when the boot failed, so a program reading it gets the problems
  // and the status. The other formats print nothing when no page was read.
  if (options.format == PageFormat::kJson) {
    WriteOvmfDocument(options, boot_options, outcome, out);
  } else if (outcome.page) {
    WritePage(out, *outcome.page, options.format);
  }
  return outcome.status;
}

// Pairs the parser with the runner: the OvmfOptions returned by the first is what the second
// takes.
Subcommand OvmfSubcommand() {
  return MakeSubcommand("ovmf", "boot the firmware image in QEMU with OVMF and show its page",
                        ParseOvmfOptions, RunOvmf);
}

}  // namespace zorvane::tool
