/*
 * Boots two driver images, a baseline and a contender, under QEMU at each processor count and
 * compares how long their phases take. RunPhaseBenchmark boots the images in pairs, keeps the
 * ticks of the pairs that worked, has SummarizeResults turn them into medians, ratios and
 * steadiness flags, and then prints them. The writers only read those summaries, so
 * SummarizeResults has to run before any of them. Times stay in raw counter ticks and become
 * microseconds only when printed, at one reference rate for the whole run. In most tick fields a 0
 * stands for a value that was not measured, and medians and checks treat it so.
 */
#include "Tools/Ovmf/PhaseBenchmark.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "Tools/Ovmf/OvmfBoot.h"

namespace zorvane::ovmf {
namespace {

using namespace std::chrono_literals;

// How long QEMU gets to end after the quit key. Running past it is only reported: the boot's
// figures have been read by then and are still returned.
constexpr auto kExitTimeout = 30s;
// An upper limit on the contender's total / floor, checked at every size. With a floor of 2000 us
// it leaves 200 us for everything beyond the floor.
constexpr double kFloorRatioGoal = 1.1;
// A lower limit on the baseline's total / the contender's, checked only at the largest processor
// count.
constexpr double kBaselineRatioGoal = 100;

// QEMU's niceness in a benchmark boot: favoured over the host's other work (builds, tests), so
// that their load takes less of its virtual processors' time, where this process may raise it.
// The virtual processors' threads are favoured most once the loader runs: the firmware's own
// start of hundreds of processors is then over, and they only run for the driver's dispatch,
// the floor's and the driver's other steps.
constexpr int kBenchmarkNiceness = -10;
constexpr int kProcessorNiceness = -20;

// What one successful boot gave. MeasureOneBoot builds it only after the checker became ready, the
// phases could be computed and the driver ended with status 0, so its users need not test for
// these again.
struct MeasuredBoot {
  DriverPhases phases;
  std::optional<int> niceness;            // QEMU's, as it ran
  std::optional<int> processor_niceness;  // its virtual processors' threads' (the highest)
  // The ids and the pages serve only the comparison in SamePage; they are not carried into the
  // results.
  std::vector<uint16_t> prompt_ids;
  std::map<std::string, PageReadBack> pages;
};

// Follows the boot through two lines of its output, the loader's start and the checker's ready,
// and then reads everything else from the transcript. Returns nothing when the boot cannot be
// used, after saying why on err. Each of the two waits gets the full time limit of the boot.
std::optional<MeasuredBoot> MeasureOneBoot(const PhaseBenchmarkOptions& options,
                                           const BenchmarkImage& image, unsigned processors,
                                           std::ostream& err) {
  BootOptions boot_options;
  boot_options.processors = processors;
  boot_options.cpu = options.cpu;
  boot_options.images.driver = image.driver;
  boot_options.platform_records = options.platform_records;
  boot_options.llc_register_device = options.platform_records;
  boot_options.time_limit = options.time_limit_per_boot;
  boot_options.niceness = kBenchmarkNiceness;
  OvmfBoot boot(boot_options);
  // The loader's first line comes before it loads the driver and measures the counter's rate
  // for 250 ms: the threads are favoured well before the driver starts.
  const auto loader = boot.WaitForLine("ZLOADER start", options.time_limit_per_boot);
  // Without the loader's line the threads' niceness is not touched and stays unknown. That alone
  // does not fail the boot: the next wait then searches from 0.
  const std::optional<int> processor_niceness =
      loader ? boot.SetProcessorsNiceness(kProcessorNiceness) : std::nullopt;
  const auto ready =
      boot.WaitForLine("ZCHECK ready", options.time_limit_per_boot, loader.value_or(0));
  // Asked before the quit key is sent, because a process that has ended has no niceness left to
  // read.
  const std::optional<int> niceness = boot.QemuNiceness();
  const CheckerReport report = ReadCheckerReport(boot.Transcript());
  std::string why;
  // Skipped when the checker never became ready. The message below tests ready first as well, so
  // it quotes why only when the phases were really tried.
  const std::optional<DriverPhases> phases =
      ready ? ComputeDriverPhases(report.phase_marks, &why) : std::nullopt;
  if (!ready || !phases || !report.driver_run || report.driver_run->status != 0) {
    // Has to come before the return, which destroys boot: the message sends the reader to the logs
    // in this directory.
    boot.KeepWorkDir();
    err << image.name << " at -smp " << processors << ": "
        << (!ready ? "the page checker did not become ready"
                   : !phases ? "no phases (" + why + ")" : "the driver failed")
        << "; logs in " << boot.WorkDir().string() << "\n";
    return std::nullopt;
  }
  // Everything needed from the guest has been read by now, so neither the shutdown nor a timeout
  // in it can change the figures.
  boot.SendKeys("q");
  if (!boot.WaitForExit(kExitTimeout)) {
    err << image.name << " at -smp " << processors << ": QEMU did not shut down; ended it\n";
  }
  return MeasuredBoot{*phases, niceness, processor_niceness, report.prompt_ids, report.pages};
}

// Least gets Niceness when it is higher (less favoured), or when Least is not known yet.
void KeepLeastFavoured(std::optional<int> niceness, std::optional<int>& least) {
  // A higher number means less favoured, so the maximum is kept: -10 followed by 0 leaves 0, and a
  // later -10 does not bring it back. An unknown niceness changes nothing.
  if (niceness && (!least || *niceness > *least)) {
    least = niceness;
  }
}

// The first three fields of /proc/loadavg, or nothing where the host has none.
std::string HostLoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  // Where the file cannot be opened, the first extraction already fails, so one test covers a
  // missing file and a short one. LoadText prints the empty result as unknown.
  if (!(file >> one >> five >> fifteen)) {
    return "";
  }
  return one + " " + five + " " + fifteen;
}

// Compares what the checker read back in two boots, so that times are not compared between drivers
// that drew different pages. A boot without prompt ids never matches. As the page counts are
// equal, finding each of a's languages in b proves that b has no others, and one walk is enough.
bool SamePage(const MeasuredBoot& a, const MeasuredBoot& b) {
  if (a.prompt_ids.empty() || a.prompt_ids != b.prompt_ids || a.pages.size() != b.pages.size()) {
    return false;
  }
  for (const auto& [language, page] : a.pages) {
    const auto other = b.pages.find(language);
    // A page that was not read completely fails the comparison even if both sides hold the same
    // partial text.
    if (other == b.pages.end() || !page.complete || !other->second.complete ||
        page.title != other->second.title || page.lines != other->second.lines) {
      return false;
    }
  }
  return true;
}

// True when the middle values, a quarter of them left out at each end (one of five, none of
// three), lie within kSteadySpread of their median: one far-off boot of five does not move the
// median, and does not make it untrustworthy either.
bool MiddleAgrees(std::vector<double> values) {
  // No values means no disagreement; the callers show the missing figure itself as 0.
  if (values.empty()) {
    return true;
  }
  std::sort(values.begin(), values.end());
  // The integer division gives the quarter: 5 / 4 cuts one value at each end, 3 / 4 cuts none, 8 /
  // 4 cuts two. For the sorted ratios 1.00, 1.02, 1.03, 1.04 and 1.90 the spread is 1.04 - 1.02 =
  // 0.02, about 2 % of the median 1.03, and the 1.90 plays no part.
  const size_t cut = values.size() / 4;
  const double spread = values[values.size() - 1 - cut] - values[cut];
  // Gives values away, so the spread has to be taken before this.
  const double median = MedianOf(std::move(values));
  return median == 0 || spread / median <= kSteadySpread;
}

// The median of what was measured: a 0 is a value the boot did not give.
uint64_t MedianOfMeasured(std::vector<uint64_t> values) {
  // Left in, the zeros would pull the median down: 0, 100, 200 and 300 give 200, the median of the
  // three that were measured.
  std::erase(values, 0);
  return MedianOf(std::move(values));
}

// The median over the boots of one measured member; a 0 is a value the boot did not give.
template <typename Member>
uint64_t MedianOverBoots(const std::vector<DriverPhases>& boots, Member member) {
  std::vector<uint64_t> values;
  for (const DriverPhases& boot : boots) {
    values.push_back(member(boot));
  }
  return MedianOfMeasured(std::move(values));
}

// The phases' medians, start-up split at its marks, and the driver's own steps.
void SummarizePhases(ImageSummary& summary) {
  // Each figure gets a median of its own, so one row may draw on different boots, and the medians
  // of the parts need not add up to the median of the total.
  const auto median = [&](auto member) { return MedianOverBoots(summary.boots, member); };
  summary.startup_ticks = median([](const DriverPhases& p) { return p.startup_ticks; });
  summary.collection_ticks = median([](const DriverPhases& p) { return p.collection_ticks; });
  summary.page_ticks = median([](const DriverPhases& p) { return p.page_ticks; });
  summary.total_ticks = median([](const DriverPhases& p) { return p.total_ticks; });
  // Boots without the marks give 0, which the median leaves out.
  const auto marked = [](const DriverPhases& p) {
    // The marks must be present and in order. The order also keeps the unsigned subtractions below
    // from wrapping round to huge values.
    return p.first_locate_ticks != 0 && p.first_locate_ticks <= p.tsc_installed_ticks &&
           p.tsc_installed_ticks <= p.startup_ticks;
  };
  // Three parts that add up to start-up within one boot: a first locate at 300, the table
  // installed at 1400 and start-up ending at 1500 give 300, 1100 and 100.
  summary.startup_port_ticks =
      median([&](const DriverPhases& p) { return marked(p) ? p.first_locate_ticks : 0; });
  summary.startup_tsc_ticks = median([&](const DriverPhases& p) {
    return marked(p) ? p.tsc_installed_ticks - p.first_locate_ticks : 0;
  });
  summary.startup_rest_ticks = median([&](const DriverPhases& p) {
    return marked(p) ? p.startup_ticks - p.tsc_installed_ticks : 0;
  });
  summary.code_page_ticks = median([](const DriverPhases& p) { return p.code_page_ticks; });
  // Walks a list of member pointers, so a step is summarized here only if kDriverStepMembers names
  // it.
  for (const auto step : kDriverStepMembers) {
    summary.steps.*step = median([step](const DriverPhases& p) { return p.steps.*step; });
  }
}

// (largest - smallest) / median of the totals.
double TotalSpread(const ImageSummary& summary) {
  // Needs at least one boot, because the iterators are dereferenced below; SummarizeBoots returns
  // early when there is none. It also needs total_ticks, which SummarizePhases sets first. Totals
  // of 900, 1000 and 1150 give (1150 - 900) / 1000 = 0.25.
  const auto [smallest, largest] = std::minmax_element(
      summary.boots.begin(), summary.boots.end(),
      [](const DriverPhases& a, const DriverPhases& b) { return a.total_ticks < b.total_ticks; });
  return summary.total_ticks == 0
             ? 0
             : static_cast<double>(largest->total_ticks - smallest->total_ticks) /
                   static_cast<double>(summary.total_ticks);
}

// The floor boot by boot, its parts, and the driver's total against it.
void SummarizeFloor(ImageSummary& summary, uint64_t reference_hz) {
  // The part of the floor that is set in microseconds, turned into ticks so that it can be added
  // to measured ones. At 2,000,000,000 Hz each microsecond is 2000 ticks.
  const uint64_t fixed =
      static_cast<uint64_t>(kFloorFixedMicroseconds * static_cast<double>(reference_hz) / 1e6);
  std::vector<uint64_t> floors;
  std::vector<uint64_t> over_floor;
  std::vector<double> ratios;
  for (const DriverPhases& boot : summary.boots) {
    // Without both parts the floor would come out too low and the ratio too high. The boot still
    // counts in the medians of the phases.
    if (boot.idle_parallel_ticks == 0 || boot.floor_list_ticks == 0) {
      continue;  // not measured in this boot
    }
    // Parts of 400,000 and 100,000 ticks with a fixed 2,000,000 make a floor of 2,500,000. A total
    // of 2,750,000 is then 250,000 over it, a ratio of 1.10.
    const uint64_t floor = boot.idle_parallel_ticks + fixed + boot.floor_list_ticks;
    floors.push_back(floor);
    // The ticks are unsigned, so a total below the floor has to be caught before the subtraction,
    // which would wrap.
    over_floor.push_back(boot.total_ticks > floor ? boot.total_ticks - floor : 0);
    ratios.push_back(static_cast<double>(boot.total_ticks) / static_cast<double>(floor));
  }
  summary.floor_ticks = MedianOfMeasured(std::move(floors));
  // A boot within its floor is over it by 0, which is a measurement here, not a missing one.
  summary.over_floor_ticks = MedianOf(std::move(over_floor));
  // The median of this part by itself, for display beside the driver's own step. It need not fit
  // exactly into floor_ticks, which is the median of whole floors.
  summary.floor_dispatch_ticks =
      MedianOverBoots(summary.boots, [](const DriverPhases& p) { return p.idle_parallel_ticks; });
  summary.floor_list_ticks =
      MedianOverBoots(summary.boots, [](const DriverPhases& p) { return p.floor_list_ticks; });
  // Works on a copy, as the ratios are needed again below. If no boot had a floor this is true,
  // and the ratio fields keep their initial values.
  summary.floor_ratio_steady = MiddleAgrees(ratios);
  if (!ratios.empty()) {
    // The iterators point into ratios, so they are read before the vector is moved into MedianOf.
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    summary.floor_ratio_lowest = *lowest;
    summary.floor_ratio_highest = *highest;
    summary.floor_ratio = MedianOf(std::move(ratios));
  }
}

}  // namespace

// Takes one rate per boot. A boot that reported 0 is left out and does not drag the reference
// down.
uint64_t ReferenceFrequency(std::vector<uint64_t> rates) {
  return MedianOfMeasured(std::move(rates));
}

// Builds a fresh summary from the boots alone. The phases come first because the spread divides by
// their median total. Without boots the summary stays as constructed, which also keeps TotalSpread
// from an empty range.
ImageSummary SummarizeBoots(std::vector<DriverPhases> boots, uint64_t reference_hz) {
  ImageSummary summary;
  summary.boots = std::move(boots);
  if (summary.boots.empty()) {
    return summary;
  }
  SummarizePhases(summary);
  summary.total_spread = TotalSpread(summary);
  SummarizeFloor(summary, reference_hz);
  return summary;
}

// Fills in all that is derived from the boots, in two passes: the first gathers the counter rates
// of both images at all sizes, the second needs their median to flag boots and convert the fixed
// part of the floor. It starts again from the stored boots and clears or overwrites earlier
// results, so it can be run more than once.
void SummarizeResults(PhaseBenchmarkResults& results) {
  std::vector<uint64_t> rates;
  for (const SizeResult& size : results.sizes) {
    for (const ImageSummary* image : {&size.baseline, &size.contender}) {
      for (const DriverPhases& boot : image->boots) {
        rates.push_back(boot.tsc_frequency_hz);
      }
    }
  }
  results.reference_hz = ReferenceFrequency(rates);
  results.flagged.clear();
  for (SizeResult& size : results.sizes) {
    for (auto [image, name] : {std::pair{&size.baseline, &results.baseline_name},
                               std::pair{&size.contender, &results.contender_name}}) {
      for (const DriverPhases& boot : image->boots) {
        // Taken in floating point, since unsigned subtraction would wrap for a rate below the
        // reference. The absolute value catches rates that are too low as well as too high. A
        // flagged boot is only reported; it stays in the medians.
        const double off = std::abs(static_cast<double>(boot.tsc_frequency_hz) -
                                    static_cast<double>(results.reference_hz));
        if (off > kCalibrationTolerance * static_cast<double>(results.reference_hz)) {
          results.flagged.push_back({*name, size.processors, boot.tsc_frequency_hz});
        }
      }
      *image = SummarizeBoots(std::move(image->boots), results.reference_hz);
    }
    // Round i booted boot i of each image, one right after the other.
    std::vector<double> quotients;
    // RunPhaseBenchmark adds boots in pairs, so the counts agree there. The smaller count keeps
    // the index valid for results filled in any other way.
    const size_t rounds = std::min(size.baseline.boots.size(), size.contender.boots.size());
    for (size_t round = 0; round < rounds; ++round) {
      const uint64_t contender = size.contender.boots[round].total_ticks;
      // A total of 0 would divide by zero, so the round is left out. Totals of 3,000,000 and
      // 20,000 ticks give a quotient of 150.
      if (contender != 0) {
        quotients.push_back(static_cast<double>(size.baseline.boots[round].total_ticks) /
                            static_cast<double>(contender));
      }
    }
    // Cleared first, so that a size without a usable round shows 0 and not figures from an earlier
    // call.
    size.total_ratio = size.total_ratio_lowest = size.total_ratio_highest = 0;
    // Takes both the contender's boots against their floor and the rounds against each other. The
    // baseline's own floor ratio has no say, as no goal is checked against it.
    size.steady = size.contender.floor_ratio_steady && MiddleAgrees(quotients);
    if (!quotients.empty()) {
      const auto [lowest, highest] = std::minmax_element(quotients.begin(), quotients.end());
      size.total_ratio_lowest = *lowest;
      size.total_ratio_highest = *highest;
      size.total_ratio = MedianOf(std::move(quotients));
    }
  }
}

namespace {

// Decimal digits, with thousands separators when Grouped.
std::string DecimalText(unsigned long long value, bool grouped) {
  std::string digits = std::to_string(value);
  if (grouped) {
    // Works from the right, so the positions still to come do not shift: 1234567 gets a comma at 4
    // and then at 1, giving 1,234,567. The index is signed because a number of one or two digits
    // starts below 0, where an unsigned one would wrap; three digits start at 0 and get no comma.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
      digits.insert(static_cast<size_t>(at), ",");
    }
  }
  return digits;
}

// Rounds to whole microseconds: 3,000,000 ticks at 2,000,000,000 Hz give 1500. An unknown rate of
// 0 prints 0 instead of dividing by it.
std::string MicrosecondsText(uint64_t ticks, uint64_t reference_hz, bool grouped) {
  const double hz = static_cast<double>(reference_hz);
  return DecimalText(static_cast<unsigned long long>(std::llround(
                         hz == 0 ? 0.0 : static_cast<double>(ticks) * 1e6 / hz)),
                     grouped);
}

// One table row's source. The pointers lead into the results it was made from, so it must not
// outlive them or a change to their list of sizes.
struct NamedImage {
  const SizeResult* size;
  const ImageSummary* image;
  const std::string* name;
  bool contender;
};

// The images of every size, baseline first, with their names.
std::vector<NamedImage> ImagesBySize(const PhaseBenchmarkResults& results) {
  std::vector<NamedImage> images;
  for (const SizeResult& size : results.sizes) {
    images.push_back({&size, &size.baseline, &results.baseline_name, false});
    images.push_back({&size, &size.contender, &results.contender_name, true});
  }
  return images;
}

using TableRows = std::vector<std::vector<std::string>>;

// The start-up split of every image and size: vCPUs, image, port, TSC, rest.
TableRows StartupRows(const PhaseBenchmarkResults& results, bool grouped) {
  const auto us = [&](uint64_t ticks) {
    return MicrosecondsText(ticks, results.reference_hz, grouped);
  };
  TableRows rows;
  for (const NamedImage& named : ImagesBySize(results)) {
    rows.push_back({std::to_string(named.size->processors), *named.name,
                    us(named.image->startup_port_ticks), us(named.image->startup_tsc_ticks),
                    us(named.image->startup_rest_ticks), us(named.image->code_page_ticks)});
  }
  return rows;
}

// Headings match the cells of StartupRows by position only, so a column has to be added, moved or
// removed in both.
const std::vector<std::string> kStartupColumns = {"vCPUs", "image", "port", "TSC",
                                                  "rest of start-up", "code page's first run"};

constexpr const char* kStartupLegend =
    "start-up, split at the driver's first LocateProtocol (port: the debug port's set-up and the "
    "firmware tables) and its InstallConfigurationTable (TSC: the HII protocols, the HOB list and "
    "the 1 ms measurement); rest: to GetNumberOfProcessors. code page's first run: after the "
    "driver, in the same boot, the first call of a fresh page of code holding one RET less a "
    "second call: what QEMU's TCG charges, once per page, for the first block it translates "
    "there (it write-protects the page, a walk over every virtual processor's TLB), which the "
    "driver pays for each page of its code it runs and the floor never does. Medians, "
    "microseconds:";

// Arguments go straight to snprintf, so their types must fit the pattern; the callers here pass
// floating-point values for %f. A text longer than the buffer is cut off at 63 characters.
template <typename... Values>
std::string FormatCell(const char* pattern, Values... values) {
  char cell[64];
  std::snprintf(cell, sizeof(cell), pattern, values...);
  return cell;
}

// Where the contender's time over its floor goes, per size: each of its steps beside the part
// of the floor it is measured against.
TableRows FloorRows(const PhaseBenchmarkResults& results, bool grouped) {
  const auto us = [&](uint64_t ticks) {
    return MicrosecondsText(ticks, results.reference_hz, grouped);
  };
  TableRows rows;
  for (const SizeResult& size : results.sizes) {
    // Only the contender gets a row, because the floor goal is set for it alone.
    const ImageSummary& image = size.contender;
    rows.push_back({std::to_string(size.processors), results.contender_name,
                    us(image.over_floor_ticks), us(image.startup_ticks),
                    us(image.steps.before_dispatch_ticks), us(image.steps.dispatch_ticks),
                    us(image.floor_dispatch_ticks), us(image.steps.list_build_ticks),
                    us(image.steps.new_list_ticks), us(image.floor_list_ticks),
                    us(image.steps.after_list_ticks), us(image.steps.pool_ticks)});
  }
  return rows;
}

// Matched by position to the twelve cells of FloorRows, where each part of the floor stands right
// after the driver's step it is compared with.
const std::vector<std::string> kFloorColumns = {
    "vCPUs",         "image",          "over the floor", "start-up",
    "before dispatch", "dispatch",     "floor's dispatch", "list",
    "NewPackageList", "floor's NewPackageList", "after", "memory calls"};

std::string FloorLegend(const PhaseBenchmarkResults& results) {
  return results.contender_name +
         " against its floor, medians, microseconds. over the floor: total - floor, boot by boot; "
         "start-up (the floor holds its 1 ms TSC measurement); before dispatch: "
         "GetNumberOfProcessors' return to StartupAllAPs (the tables and the bootstrap "
         "processor's record, with one 100 us sample in the floor); dispatch: inside "
         "StartupAllAPs, beside the floor's empty one; list: StartupAllAPs' return to "
         "NewPackageList (the finished list); NewPackageList: inside it, beside the floor's; "
         "after: its return to the driver's (the releases); memory calls: inside the driver's "
         "AllocatePool, FreePool, AllocatePages and FreePages, wherever they fall. The first "
         "block QEMU translates on each of the image's code pages costs about 12 us per virtual "
         "processor in whichever step first runs it (the start-up table's last column).";
}

// Feeds both the text and the Markdown table, which differ only in grouping and headings. The
// figures that compare the two images belong to a size, not to an image, so they appear once, in
// the contender's row, and the baseline's cells stay empty.
TableRows SummaryRows(const PhaseBenchmarkResults& results, bool grouped) {
  const auto us = [&](uint64_t ticks) {
    return MicrosecondsText(ticks, results.reference_hz, grouped);
  };
  const auto format = [](const char* pattern, auto... values) {
    return FormatCell(pattern, values...);
  };
  TableRows rows;
  for (const NamedImage& named : ImagesBySize(results)) {
    const ImageSummary& image = *named.image;
    // The spread is held as a fraction, hence the factor of 100: 0.25 becomes 25.0%.
    rows.push_back({
        std::to_string(named.size->processors),
        *named.name,
        us(image.startup_ticks),
        us(image.collection_ticks),
        us(image.page_ticks),
        us(image.total_ticks),
        format("%.1f%%", 100 * image.total_spread),
        us(image.floor_ticks),
        format("%.2fx", image.floor_ratio),
        format("%.2f-%.2fx", image.floor_ratio_lowest, image.floor_ratio_highest),
        named.contender ? format("%.1fx", named.size->total_ratio) : "",
        named.contender ? format("%.1f-%.1fx", named.size->total_ratio_lowest,
                                 named.size->total_ratio_highest)
                        : "",
        named.contender && !named.size->steady ? "UNSTEADY" : "",
    });
  }
  return rows;
}

// Columns right-aligned to the widest cell, the image name left-aligned.
void WriteTextTable(std::ostream& out, const std::vector<std::string>& header,
                    const TableRows& rows) {
  // There is one width per heading, and the rows index into it, so no row may have more cells than
  // the header.
  std::vector<size_t> widths(header.size());
  for (size_t column = 0; column < header.size(); ++column) {
    widths[column] = header[column].size();
  }
  for (const auto& row : rows) {
    for (size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  const auto write_row = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t column = 0; column < cells.size(); ++column) {
      // Cannot wrap: the width is the largest of all cells in the column, the heading included.
      const std::string padding(widths[column] - cells[column].size(), ' ');
      line += column == 0 ? "" : "  ";
      line += column == 1 ? cells[column] + padding : padding + cells[column];
    }
    // Empty last cells, such as the steadiness column of a steady size, would otherwise leave
    // padding at the end of the line.
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    out << line << "\n";
  };
  write_row(header);
  for (const auto& row : rows) {
    write_row(row);
  }
}

// Needs no widths, as the renderer aligns the columns. Cells are written unescaped, so a vertical
// bar in an image name would start a new column.
void WriteMarkdownTable(std::ostream& out, const std::vector<std::string>& header,
                        const TableRows& rows) {
  const auto write_row = [&out](const std::vector<std::string>& cells) {
    out << "|";
    for (const std::string& cell : cells) {
      out << " " << cell << " |";
    }
    out << "\n";
  };
  write_row(header);
  // Markdown takes the lines for a table only with this row of dashes under the header, one cell
  // per column.
  write_row(std::vector<std::string>(header.size(), "---"));
  for (const auto& row : rows) {
    write_row(row);
  }
}

// Matched by position to the cells of SummaryRows. WriteBenchmarkSummary also replaces three
// headings by index, so a change of order has to be followed there too.
const std::vector<std::string> kSummaryColumns = {
    "vCPUs",  "image", "start-up", "collection",     "page",      "total",
    "spread", "floor", "x floor",  "x floor, range", "base/this", "base/this, rounds' range",
    "boots agree"};

// The fixed time and the permitted spread are printed from the constants the calculations use, so
// the explanation follows when they change.
std::string Legend(const PhaseBenchmarkResults& results) {
  std::ostringstream legend;
  legend << "floor: the same boot's StartupAllAPs of an empty procedure, all at once, + "
         << kFloorFixedMicroseconds
         << " us + one NewPackageList of the finished page list, the dispatch and the "
            "registration each the median of five after the driver. x floor: the median over the "
            "boots of total / floor, each quotient taken within one boot (so it is not the "
            "quotient of the two median columns); range: the lowest and highest boot. base/this: "
         << results.baseline_name << "'s total over " << results.contender_name
         << "'s in ticks, round by round (each round boots one of each back to back, the order "
            "swapped every round, so that both share the host's load of that moment), the "
            "median of the rounds' quotients; range: the lowest and highest round. Medians "
            "throughout, so that a boot the host slowed moves no figure while most boots are "
            "not slowed. spread: (largest - smallest) / median of the totals. boots agree: "
            "UNSTEADY where the middle boots' x floor or the middle rounds' quotients (a quarter "
            "left out at each end: one of five, none of three) spread wider than "
         << 100 * kSteadySpread << " % of their median: the goal checks of that size are not to "
            "be trusted; rerun on a quieter host.";
  return legend.str();
}

// The host's load as the run began and ended, and the least favoured niceness QEMU ran at.
std::string LoadText(const PhaseBenchmarkResults& results) {
  // Unknown is spelled out because a blank or a 0 could be read as an idle host, or as QEMU at the
  // default niceness.
  const auto known = [](const std::string& load) { return load.empty() ? "unknown" : load; };
  const auto niceness = [](std::optional<int> value) {
    return value ? std::to_string(*value) : std::string("unknown");
  };
  return "host load average (1, 5, 15 min) " + known(results.load_at_start) +
         " at the start, " + known(results.load_at_end) + " at the end; QEMU at nice " +
         niceness(results.qemu_niceness) + ", its virtual processors' threads at nice " +
         niceness(results.processor_niceness);
}

// Reads the list SummarizeResults made; before that call it would be empty and every boot would be
// reported as within the tolerance.
void WriteCalibration(std::ostream& out, const PhaseBenchmarkResults& results) {
  const double hz = static_cast<double>(results.reference_hz);
  if (results.flagged.empty()) {
    out << "calibration: every boot within " << 100 * kCalibrationTolerance
        << " % of the reference\n";
    return;
  }
  char line[320];
  for (const FlaggedBoot& boot : results.flagged) {
    // Shows the signed distance: 2,020,000,000 Hz against a reference of 2,000,000,000 prints +1.0
    // %. The division cannot meet a reference of 0, since a boot is flagged against 0 only if its
    // own rate is not 0, and such a rate would have made the reference nonzero.
    std::snprintf(line, sizeof(line),
                  "calibration OFF: %s at -smp %u measured %llu Hz (%+.1f %% from the "
                  "reference); its ticks are used, not its microseconds\n",
                  boot.image.c_str(), boot.processors,
                  static_cast<unsigned long long>(boot.tsc_frequency_hz),
                  100 * (static_cast<double>(boot.tsc_frequency_hz) / hz - 1));
    out << line;
  }
}

// The baseline can stand for both images, because a round adds a boot to each or to neither.
size_t BootsPerImage(const PhaseBenchmarkResults& results) {
  return results.sizes.empty() ? 0 : results.sizes[0].baseline.boots.size();
}

}  // namespace

void WriteBenchmarkSummary(std::ostream& out, const PhaseBenchmarkResults& results) {
  out << "\nsummary: medians of " << BootsPerImage(results)
      << " boot(s) per image and size, microseconds at the run's reference rate of "
      << results.reference_hz << " Hz (the median of every boot's calibration); "
      << LoadText(results) << "\n";
  // A copy, as the Markdown table uses the full headings. The short ones keep the aligned table
  // narrow, and the columns to their left tell which range is meant.
  std::vector<std::string> header = kSummaryColumns;
  header[9] = "range";
  header[11] = "range";
  header[12] = "agree";
  WriteTextTable(out, header, SummaryRows(results, /*grouped=*/false));
  out << Legend(results) << "\n" << FloorLegend(results) << "\n";
  WriteTextTable(out, kFloorColumns, FloorRows(results, /*grouped=*/false));
  out << kStartupLegend << "\n";
  WriteTextTable(out, kStartupColumns, StartupRows(results, /*grouped=*/false));
  WriteCalibration(out, results);
  WriteGoalChecks(out, results);
}

void WriteBenchmarkMarkdown(std::ostream& out, const PhaseBenchmarkResults& results) {
  out << BootsPerImage(results) << " boot(s) of each image at each size, one run; reference rate "
      << DecimalText(results.reference_hz, /*grouped=*/true) << " Hz; " << LoadText(results)
      << ". Microseconds:\n\n";
  WriteMarkdownTable(out, kSummaryColumns, SummaryRows(results, /*grouped=*/true));
  out << "\n" << Legend(results) << "\n\n" << FloorLegend(results) << "\n\n";
  WriteMarkdownTable(out, kFloorColumns, FloorRows(results, /*grouped=*/true));
  out << "\n" << kStartupLegend << "\n\n";
  WriteMarkdownTable(out, kStartupColumns, StartupRows(results, /*grouped=*/true));
  out << "\n";
  WriteCalibration(out, results);
  // The goal checks are plain lines with indentation; outside a code fence Markdown would run them
  // together into one paragraph.
  out << "\n```\n";
  WriteGoalChecks(out, results);
  out << "```\n";
}

// Returns the text with whatever lies between the two marks replaced by the block, and the marks
// themselves kept, so it can be applied again. Returns nothing, and so no partly changed text, if
// a mark is missing or the closing one does not begin a line. The block should end with a newline,
// as the output of WriteBenchmarkMarkdown does; without one the closing mark lands in mid-line and
// the next call finds no valid block.
std::optional<std::string> ReplaceBenchmarkBlock(const std::string& text,
                                                 const std::string& block) {
  // The newline is part of the mark, so the new block begins on a line of its own.
  const std::string open = "<!-- benchmark -->\n";
  const std::string close = "<!-- /benchmark -->";
  const size_t begin = text.find(open);
  // Searching from the opening mark passes over a closing mark that stands before it.
  const size_t end = begin == std::string::npos ? std::string::npos : text.find(close, begin);
  if (end == std::string::npos || (end != 0 && text[end - 1] != '\n')) {
    return std::nullopt;
  }
  return text.substr(0, begin + open.size()) + block + text.substr(end);
}

namespace {

// Start-up at the smallest and the largest size, and a code page's first run at both.
void WriteStartupGrowthCheck(std::ostream& out, const PhaseBenchmarkResults& results,
                             const SizeResult& smallest, const SizeResult& largest) {
  const auto us = [&](uint64_t ticks) {
    return MicrosecondsText(ticks, results.reference_hz, /*grouped=*/true);
  };
  const uint64_t from = smallest.contender.startup_ticks;
  const uint64_t to = largest.contender.startup_ticks;
  // A 0 on either side means start-up was not measured, and that must not count as a goal met.
  // With a growth goal of 0.05, for example, 1000 ticks could rise to 1050.
  const bool met = from != 0 && to != 0 &&
                   static_cast<double>(to) <= static_cast<double>(from) * (1 + kStartupGrowthGoal);
  // The cast cuts off the fraction, so 0.5 is added to round: 0.29 * 100 is slightly below 29 in
  // floating point and would print as 28.
  out << "  start-up: " << us(from) << " us at -smp " << smallest.processors << ", " << us(to)
      << " us at -smp " << largest.processors << " (within +"
      << static_cast<int>(kStartupGrowthGoal * 100 + 0.5)
      << "%: not growing with the processor count): " << (met ? "met" : "NOT met");
  if (smallest.contender.code_page_ticks != 0 && largest.contender.code_page_ticks != 0) {
    out << "; a code page's first run " << us(smallest.contender.code_page_ticks) << " us at -smp "
        << smallest.processors << ", " << us(largest.contender.code_page_ticks) << " us at -smp "
        << largest.processors;
  }
  // The comparison rests on both sizes, so one unsteady size is enough to put it in doubt.
  if (!smallest.steady || !largest.steady) {
    out << " (UNSTEADY: the boots disagree; rerun on a quieter host)";
  }
  out << "\n";
}

}  // namespace

// Prints one line per size against the floor, then the growth of start-up between the smallest and
// the largest size, then the ratio to the baseline at the largest. It only reports: a goal that is
// not met changes neither the results nor a return value.
void WriteGoalChecks(std::ostream& out, const PhaseBenchmarkResults& results) {
  // With no sizes, minmax_element below would give the end iterator, which must not be
  // dereferenced.
  if (results.sizes.empty()) {
    return;
  }
  out << "goals of " << results.contender_name << ":\n";
  char line[256];
  const auto steadiness = [](const SizeResult& size) {
    return size.steady ? "" : " (UNSTEADY: the boots disagree; rerun on a quieter host)";
  };
  const auto us = [&](uint64_t ticks) {
    return MicrosecondsText(ticks, results.reference_hz, /*grouped=*/true);
  };
  for (const SizeResult& size : results.sizes) {
    const ImageSummary& contender = size.contender;
    // A ratio of 0 means that no boot had a floor; the test for more than 0 keeps it from passing
    // as a very good result.
    std::snprintf(line, sizeof(line), "  -smp %3u: whole driver %.2fx its floor (<= %.1fx): %s",
                  size.processors, contender.floor_ratio, kFloorRatioGoal,
                  contender.floor_ratio > 0 && contender.floor_ratio <= kFloorRatioGoal ? "met"
                                                                                       : "NOT met");
    out << line;
    // What lies beyond the floor, against the room the goal leaves, and the part of it the
    // emulator charges for each page of code the driver runs.
    if (contender.floor_ticks != 0) {
      // The ticks the goal allows beyond the floor: 2,500,000 leave 250,000, which is 125 us at
      // 2,000,000,000 Hz.
      const auto room = static_cast<uint64_t>(static_cast<double>(contender.floor_ticks) *
                                              (kFloorRatioGoal - 1));
      out << "; " << us(contender.over_floor_ticks) << " us over a floor of "
          << us(contender.floor_ticks) << " us, where " << kFloorRatioGoal << "x leaves "
          << us(room) << " us";
      if (contender.code_page_ticks != 0) {
        out << "; a code page's first run " << us(contender.code_page_ticks) << " us";
      }
    }
    out << steadiness(size) << "\n";
  }
  // Goes by processor count, not position, so the sizes may have been run in any order.
  const auto [smallest, largest_size] = std::minmax_element(
      results.sizes.begin(), results.sizes.end(),
      [](const SizeResult& a, const SizeResult& b) { return a.processors < b.processors; });
  const SizeResult& largest = *largest_size;
  // With a single processor count, start-up would be compared with itself and always pass the
  // growth test.
  if (smallest->processors != largest.processors) {
    WriteStartupGrowthCheck(out, results, *smallest, largest);
  }
  // Here an unmeasured ratio of 0 needs no special case, as it falls short of the lower limit by
  // itself.
  std::snprintf(line, sizeof(line), "  -smp %3u: %s / %s = %.1fx (>= %.0fx): %s%s\n",
                largest.processors, results.baseline_name.c_str(),
                results.contender_name.c_str(), largest.total_ratio, kBaselineRatioGoal,
                largest.total_ratio >= kBaselineRatioGoal ? "met" : "NOT met",
                steadiness(largest));
  out << line;
}

// Runs every size in turn and returns the results already summarized and printed. Tables go to
// out, progress and failures to err. A failed boot or a differing page does not stop the run; it
// clears complete, which tells the caller that the results are not whole.
PhaseBenchmarkResults RunPhaseBenchmark(const PhaseBenchmarkOptions& options, std::ostream& out,
                                        std::ostream& err) {
  PhaseBenchmarkResults results;
  results.baseline_name = options.baseline.name;
  results.contender_name = options.contender.name;
  results.load_at_start = HostLoadAverage();
  for (const unsigned processors : options.processor_counts) {
    SizeResult size;
    size.processors = processors;
    size.same_page = true;
    std::vector<PhaseRow> rows;
    for (unsigned round = 0; round < options.repeat; ++round) {
      const auto boot = [&](const BenchmarkImage& image) {
        err << "booting " << image.name << " at -smp " << processors << " (" << round + 1 << "/"
            << options.repeat << ")\n";
        return MeasureOneBoot(options, image, processors, err);
      };
      // Every other round the contender goes first, so that a load that rises or falls over
      // the run weighs on both images alike.
      std::optional<MeasuredBoot> baseline;
      std::optional<MeasuredBoot> contender;
      if (round % 2 == 0) {
        baseline = boot(options.baseline);
        contender = boot(options.contender);
      } else {
        contender = boot(options.contender);
        baseline = boot(options.baseline);
      }
      // One failed boot drops the whole round, the other image's good boot included. This keeps
      // boot i of both images from the same round, which the quotients in SummarizeResults depend
      // on.
      if (!baseline || !contender) {
        results.complete = false;
        continue;
      }
      // Once false it stays false: one differing round marks the whole size.
      size.same_page = size.same_page && SamePage(*baseline, *contender);
      for (const MeasuredBoot* measured : {&*baseline, &*contender}) {
        KeepLeastFavoured(measured->niceness, results.qemu_niceness);
        KeepLeastFavoured(measured->processor_niceness, results.processor_niceness);
      }
      size.baseline.boots.push_back(baseline->phases);
      size.contender.boots.push_back(contender->phases);
      rows.push_back({options.baseline.name, processors, baseline->phases});
      rows.push_back({options.contender.name, processors, contender->phases});
    }
    // A size without a usable round is left out of the results, so every size that gets in has at
    // least one boot per image.
    if (rows.empty()) {
      continue;
    }
    out << "\n-smp " << processors << ", every boot (microseconds at the boot's own rate):\n";
    WritePhaseTable(out, rows);
    out << "same page: " << (size.same_page ? "yes" : "NO") << "\n";
    // Lets the tables of a finished size be read while the next, possibly long, boots are running.
    out.flush();
    // Differing pages mark the run as incomplete, but the measured times are kept and still appear
    // in the summary.
    results.complete = results.complete && size.same_page;
    results.sizes.push_back(std::move(size));
  }
  results.load_at_end = HostLoadAverage();
  // Until this call the sizes hold only raw boots; the summary written next reads the medians,
  // ratios and flags it sets.
  SummarizeResults(results);
  WriteBenchmarkSummary(out, results);
  return results;
}

}  // namespace zorvane::ovmf
