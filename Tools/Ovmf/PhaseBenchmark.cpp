#include "Tools/Ovmf/PhaseBenchmark.h"

#include <cstdio>
#include <optional>

#include "Tools/Ovmf/OvmfBoot.h"

namespace zorvane::ovmf {
namespace {

using namespace std::chrono_literals;

constexpr auto kExitTimeout = 30s;
constexpr double kWholeTimeBoundInFloors = 2.0;

struct MeasuredBoot {
  DriverPhases phases;
  std::vector<uint16_t> prompt_ids;
  std::map<std::string, PageReadBack> pages;
};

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
  OvmfBoot boot(boot_options);
  const auto ready = boot.WaitForLine("ZCHECK ready", options.time_limit_per_boot);
  const CheckerReport report = ReadCheckerReport(boot.Transcript());
  std::string why;
  const std::optional<DriverPhases> phases =
      ready ? ComputeDriverPhases(report.phase_marks, &why) : std::nullopt;
  if (!ready || !phases || !report.driver_run || report.driver_run->status != 0) {
    boot.KeepWorkDir();
    err << image.name << " at -smp " << processors << ": "
        << (!ready ? "the page checker did not become ready"
                   : !phases ? "no phases (" + why + ")" : "the driver failed")
        << "; logs in " << boot.WorkDir().string() << "\n";
    return std::nullopt;
  }
  boot.SendKeys("q");
  if (!boot.WaitForExit(kExitTimeout)) {
    err << image.name << " at -smp " << processors << ": QEMU did not shut down; ended it\n";
  }
  return MeasuredBoot{*phases, report.prompt_ids, report.pages};
}

bool SamePage(const MeasuredBoot& a, const MeasuredBoot& b) {
  if (a.prompt_ids.empty() || a.prompt_ids != b.prompt_ids || a.pages.size() != b.pages.size()) {
    return false;
  }
  for (const auto& [language, page] : a.pages) {
    const auto other = b.pages.find(language);
    if (other == b.pages.end() || !page.complete || !other->second.complete ||
        page.title != other->second.title || page.lines != other->second.lines) {
      return false;
    }
  }
  return true;
}

void WriteRatios(std::ostream& out, const SizeResult& result) {
  // Both boots run on the same host, but each measures its own TSC rate; the ratio of the
  // microseconds is the one that means something.
  const auto us = [](const DriverPhases& p, uint64_t ticks) { return p.Microseconds(ticks); };
  char line[256];
  std::snprintf(line, sizeof(line), "%-10s %5u %11.2fx %11.2fx %11.2fx %11.2fx   same page: %s\n",
                "ratio", result.processors,
                us(result.baseline, result.baseline.startup_ticks) /
                    us(result.contender, result.contender.startup_ticks),
                us(result.baseline, result.baseline.collection_ticks) /
                    us(result.contender, result.contender.collection_ticks),
                us(result.baseline, result.baseline.page_ticks) /
                    us(result.contender, result.contender.page_ticks),
                us(result.baseline, result.baseline.total_ticks) /
                    us(result.contender, result.contender.total_ticks),
                result.same_page ? "yes" : "NO");
  out << line;
}

}  // namespace

void WriteGoalChecks(std::ostream& out, const std::vector<SizeResult>& results) {
  if (results.empty()) {
    return;
  }
  out << "goals of the contender:\n";
  char line[256];
  for (const SizeResult& result : results) {
    const DriverPhases& p = result.contender;
    const double page = p.Microseconds(p.page_ticks);
    const double collection = p.Microseconds(p.collection_ticks);
    const double bound =
        kWholeTimeBoundInFloors * static_cast<double>(CollectionFloorMicroseconds(result.processors));
    const double total = p.Microseconds(p.total_ticks);
    std::snprintf(line, sizeof(line),
                  "  -smp %3u: page %.0f us < collection %.0f us: %s; whole %.0f us <= 2 x floor "
                  "%.0f us: %s\n",
                  result.processors, page, collection, page < collection ? "met" : "NOT met",
                  total, bound, total <= bound ? "met" : "NOT met");
    out << line;
    std::snprintf(line, sizeof(line),
                  "           the firmware's own StartupAllAPs of an empty procedure: %.0f us one "
                  "after another, %.0f us all at once\n",
                  p.Microseconds(p.idle_serial_ticks), p.Microseconds(p.idle_parallel_ticks));
    out << line;
  }
}

bool RunPhaseBenchmark(const PhaseBenchmarkOptions& options, std::ostream& out, std::ostream& err) {
  bool complete = true;
  std::vector<SizeResult> results;
  std::vector<PhaseRow> rows;
  for (const unsigned processors : options.processor_counts) {
    err << "booting " << options.baseline.name << " at -smp " << processors << "\n";
    const auto baseline = MeasureOneBoot(options, options.baseline, processors, err);
    err << "booting " << options.contender.name << " at -smp " << processors << "\n";
    const auto contender = MeasureOneBoot(options, options.contender, processors, err);
    if (!baseline || !contender) {
      complete = false;
      continue;
    }
    SizeResult result{processors, baseline->phases, contender->phases,
                      SamePage(*baseline, *contender)};
    results.push_back(result);
    rows.push_back({options.baseline.name, processors, baseline->phases});
    rows.push_back({options.contender.name, processors, contender->phases});
    out << "\n-smp " << processors << ":\n";
    WritePhaseTable(out, {rows[rows.size() - 2], rows.back()});
    WriteRatios(out, result);
    out.flush();
  }
  if (!rows.empty()) {
    out << "\nall sizes:\n";
    WritePhaseTable(out, rows);
    for (const SizeResult& result : results) {
      WriteRatios(out, result);
    }
    WriteGoalChecks(out, results);
  }
  for (const SizeResult& result : results) {
    complete = complete && result.same_page;
  }
  return complete;
}

}  // namespace zorvane::ovmf
