// Two driver images side by side on the same virtual machine: for every processor count, each
// image booted --repeat times, one boot of each in turn (the order swapped every round), with
// the phases of each (DriverPhases.h), their medians and spread, the floor of the fast path and
// the ratios, and whether both pages read back the same, statement for statement and id for id.
//
// What host load cannot fool. Under TCG the guest's time-stamp counter is the host's, so every
// boot of a run counts at the same rate: phases are compared across boots in ticks, never in
// microseconds each boot converted with its own calibration. Each boot still calibrates (against
// the ACPI timer, DriverPhaseProbes.h); the run's reference rate is the median of all of them,
// the microseconds shown use it, and a boot whose own rate is off it by more than 1 % is flagged.
// The floor is measured inside each boot, five times after the driver (the median of them is
// the boot's floor), and the ratio to it is taken boot by boot. QEMU runs at nice -10, and its
// virtual processors' threads at -20 from the loader's start on, where this process may raise
// them, so that the host's other work takes less of their time; the summary says the niceness
// they ran at and the host's load averages.
//
// Which ratio is which. "x floor" is the median over an image's boots of total / floor, both
// measured in the same boot: host load that slows a boot slows its floor alike, so the quotient
// is taken before the median, and it is not the quotient of the two median columns. The
// baseline / contender ratio compares two images, which never share a boot, so it is paired by
// round: each round boots one of each, back to back, the quotient of that round's two totals
// (in ticks) shares the load of that moment, and the median over the rounds is shown, with the
// lowest and highest round. Medians throughout: with five boots two slow ones move nothing.
// A size whose middle boots disagree by more than kSteadySpread (in x floor, or in the rounds'
// quotients; a quarter of the boots left out at each end) is marked unsteady: its goal checks
// are not to be trusted.
#pragma once
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Tools/Ovmf/DriverPhases.h"

namespace zorvane::ovmf {

// Boots of each image at each size unless --repeat says otherwise.
constexpr unsigned kDefaultRepeat = 5;

struct BenchmarkImage {
  std::string name;  // shown in the table
  std::filesystem::path driver;
};

struct PhaseBenchmarkOptions {
  BenchmarkImage baseline;
  BenchmarkImage contender;
  std::vector<unsigned> processor_counts;
  unsigned repeat = kDefaultRepeat;  // boots of each image at each size
  std::string cpu = "Skylake-Server";
  // The platform-record driver runs first (and a device answers at 0:30.3), so that no
  // processor reports a missing record over the debug port.
  bool platform_records = false;
  std::chrono::seconds time_limit_per_boot{1800};
};

// The time of the TSC measurement and the collector's sample that every driver pays on top of
// the firmware's dispatch: the 1 ms calibration and one 100 us sample.
constexpr double kFloorFixedMicroseconds = 1'100;
// A calibration further than this from the run's reference is flagged.
constexpr double kCalibrationTolerance = 0.01;
// A size is unsteady when (highest - lowest) / median of its contender's x floor, or of its
// rounds' baseline / contender quotients, is above this once a quarter of the boots is left
// out at each end: the middle boots then disagree by more than twice the 1.1 x goal's margin.
constexpr double kSteadySpread = 0.25;
// Start-up counts as not growing with the processor count when its median at the largest size
// is within this fraction above its median at the smallest.
constexpr double kStartupGrowthGoal = 0.10;


// One image at one size, over its boots. Medians and spreads are in ticks.
struct ImageSummary {
  std::vector<DriverPhases> boots;
  uint64_t startup_ticks = 0;
  uint64_t collection_ticks = 0;
  uint64_t page_ticks = 0;
  uint64_t total_ticks = 0;
  // Start-up split at the driver's first LocateProtocol (behind the debug port's set-up and the
  // firmware tables) and its InstallConfigurationTable (behind the HII protocols, the HOB list
  // and the TSC measurement); the medians, 0 where the boots did not mark them.
  uint64_t startup_port_ticks = 0;
  uint64_t startup_tsc_ticks = 0;
  uint64_t startup_rest_ticks = 0;
  // The first run of a page of code (DriverPhases::code_page_ticks), the median over the boots.
  uint64_t code_page_ticks = 0;
  double total_spread = 0;  // (largest - smallest) / median of the totals
  // The floor, boot by boot: the firmware's own all-at-once StartupAllAPs of an empty
  // procedure, kFloorFixedMicroseconds, and one NewPackageList of the finished page list, each
  // measured in that boot; its median, and the median of total / floor.
  uint64_t floor_ticks = 0;
  double floor_ratio = 0;
  double floor_ratio_lowest = 0;
  double floor_ratio_highest = 0;
  bool floor_ratio_steady = true;  // the middle boots' quotients within kSteadySpread
  // The floor's parts and where the time over it goes, medians: the floor's dispatch and
  // registration, the driver's own steps, and total - floor boot by boot.
  uint64_t floor_dispatch_ticks = 0;
  uint64_t floor_list_ticks = 0;
  DriverSteps steps;
  uint64_t over_floor_ticks = 0;
};

struct SizeResult {
  unsigned processors = 0;
  ImageSummary baseline;
  ImageSummary contender;
  bool same_page = false;
  // Baseline / contender in ticks, round by round (boot i of one against boot i of the other):
  // the median of the rounds' quotients, the lowest and the highest.
  double total_ratio = 0;
  double total_ratio_lowest = 0;
  double total_ratio_highest = 0;
  // The contender's x floor and the rounds' quotients, of the middle boots, within
  // kSteadySpread.
  bool steady = true;
};

struct FlaggedBoot {
  std::string image;
  unsigned processors = 0;
  uint64_t tsc_frequency_hz = 0;
};

// Everything the run measured, for the tables here and for a plot.
struct PhaseBenchmarkResults {
  std::string baseline_name;
  std::string contender_name;
  uint64_t reference_hz = 0;  // median calibration of every boot of the run
  std::vector<FlaggedBoot> flagged;
  std::vector<SizeResult> sizes;
  bool complete = true;  // every boot gave its phases, the pages the same at every size
  // The host's load averages (1, 5, 15 minutes, as /proc/loadavg gives them) as the run began
  // and ended; empty where not known.
  std::string load_at_start;
  std::string load_at_end;
  // The highest (least favoured) niceness any boot's QEMU, and any of its virtual processors'
  // threads, ran at; nothing where none was read.
  std::optional<int> qemu_niceness;
  std::optional<int> processor_niceness;
};

// The run's reference rate: the median of the calibrations (0 for none).
[[nodiscard]] uint64_t ReferenceFrequency(std::vector<uint64_t> rates);

// Medians, spread and floor of one image's boots at one size.
[[nodiscard]] ImageSummary SummarizeBoots(std::vector<DriverPhases> boots, uint64_t reference_hz);

// Fills reference_hz, flagged and every size's summaries, ratios and steadiness from the boots
// already in results.sizes[].baseline/contender.boots.
void SummarizeResults(PhaseBenchmarkResults& results);

// The summary table: per size and image the median phases in microseconds at the reference
// rate, the spread, the floor and the ratio to it; the baseline / contender ratio in ticks; the
// flagged calibrations; the goal checks.
void WriteBenchmarkSummary(std::ostream& out, const PhaseBenchmarkResults& results);

// The summary as the Markdown that Documentation/Measurements.md keeps between its benchmark
// markers: the line of what was run, the table, the calibration line and the goal checks.
void WriteBenchmarkMarkdown(std::ostream& out, const PhaseBenchmarkResults& results);

// Text with the part between the lines "<!-- benchmark -->" and "<!-- /benchmark -->" replaced
// by Block; nothing when the markers are not both there, in that order.
[[nodiscard]] std::optional<std::string> ReplaceBenchmarkBlock(const std::string& text,
                                                               const std::string& block);

// The goal checks of the contender: its whole time within 1.1 x its floor at every size, its
// start-up not growing from the smallest size to the largest (with a code page's first run at
// both, the part of it the emulator charges per processor), and the baseline at least 100 x
// slower at the largest size; an unsteady size says so.
void WriteGoalChecks(std::ostream& out, const PhaseBenchmarkResults& results);

// Boots every size with both images, writes each size's boots as they complete and the summary
// at the end to Out; progress and failures go to Err.
[[nodiscard]] PhaseBenchmarkResults RunPhaseBenchmark(const PhaseBenchmarkOptions& options,
                                                      std::ostream& out, std::ostream& err);

}  // namespace zorvane::ovmf
