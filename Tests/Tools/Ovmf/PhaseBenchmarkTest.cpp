// The benchmark's summary: what one boot's bad calibration or one slow boot cannot change.
#include "Tools/Ovmf/PhaseBenchmark.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

namespace zorvane::ovmf {
namespace {

constexpr uint64_t kRate = 2'600'000'000;

DriverPhases Boot(uint64_t total, uint64_t rate = kRate) {
  DriverPhases phases;
  phases.tsc_frequency_hz = rate;
  phases.startup_ticks = total / 10;
  phases.collection_ticks = total / 2;
  phases.page_ticks = total / 5;
  phases.total_ticks = total;
  phases.idle_parallel_ticks = total / 2;
  phases.floor_list_ticks = total / 10;
  return phases;
}

// One size of qemu-q35 against fast, summarized.
PhaseBenchmarkResults Summarized(unsigned processors, std::vector<DriverPhases> baseline,
                                 std::vector<DriverPhases> contender) {
  PhaseBenchmarkResults results;
  results.baseline_name = "qemu-q35";
  results.contender_name = "fast";
  SizeResult size;
  size.processors = processors;
  size.baseline.boots = std::move(baseline);
  size.contender.boots = std::move(contender);
  results.sizes.push_back(std::move(size));
  SummarizeResults(results);
  return results;
}

TEST(PhaseBenchmarkTest, OneBootsBadCalibrationIsFlaggedAndChangesNoFigure) {
  // The middle fast boot calibrated 27 % high, as a boot does whose Stall the host held up.
  const PhaseBenchmarkResults results =
      Summarized(255, {Boot(10'000'000'000), Boot(10'400'000'000), Boot(9'900'000'000)},
                 {Boot(100'000'000), Boot(101'000'000, 3'300'000'000), Boot(99'000'000)});

  EXPECT_EQ(results.reference_hz, kRate) << "the median of the six calibrations";
  ASSERT_EQ(results.flagged.size(), 1u);
  EXPECT_EQ(results.flagged[0].image, "fast");
  EXPECT_EQ(results.flagged[0].tsc_frequency_hz, 3'300'000'000u);

  const SizeResult& summary = results.sizes[0];
  EXPECT_EQ(summary.baseline.total_ticks, 10'000'000'000u) << "median, not mean";
  EXPECT_EQ(summary.contender.total_ticks, 100'000'000u);
  EXPECT_DOUBLE_EQ(summary.total_ratio, 100.0) << "in ticks";
  EXPECT_NEAR(summary.contender.total_spread, 0.02, 1e-9);

  // The median boot's floor: idle 50 M + 1.1 ms at the reference rate (2.86 M) + list 10 M; the
  // ratio is taken boot by boot, and its median is the median boot's.
  const double fixed = kFloorFixedMicroseconds * kRate / 1e6;
  EXPECT_EQ(summary.contender.floor_ticks, static_cast<uint64_t>(50'000'000 + fixed + 10'000'000));
  EXPECT_NEAR(summary.contender.floor_ratio, 100'000'000 / (50'000'000 + fixed + 10'000'000),
              1e-9);

  std::ostringstream out;
  WriteBenchmarkSummary(out, results);
  EXPECT_NE(out.str().find("calibration OFF: fast at -smp 255 measured 3300000000 Hz"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("qemu-q35 / fast = 100.0x (>= 100x): met"), std::string::npos)
      << out.str();
}

TEST(PhaseBenchmarkTest, BootsWithoutAFloorMeasurementGiveNoRatio) {
  DriverPhases boot = Boot(1'000'000);
  boot.floor_list_ticks = 0;
  const ImageSummary summary = SummarizeBoots({boot}, kRate);
  EXPECT_EQ(summary.total_ticks, 1'000'000u);
  EXPECT_EQ(summary.floor_ticks, 0u);
  EXPECT_EQ(summary.floor_ratio, 0.0);
  EXPECT_EQ(ReferenceFrequency({}), 0u);
  EXPECT_EQ(ReferenceFrequency({0, 4, 2}), 3u) << "zeros are not calibrations";
}

// Three boots whose floors differ: the median of the per-boot quotients is not the quotient of
// the median total and the median floor, and the summary gives the former, with its range.
TEST(PhaseBenchmarkTest, RatiosToTheFloorAreTakenBootByBootAndTheImagesByTheirMedians) {
  const auto boot = [](uint64_t total, uint64_t idle) {
    DriverPhases phases = Boot(total);
    phases.idle_parallel_ticks = idle;
    phases.floor_list_ticks = 1'000'000;
    return phases;
  };
  // A boot the host slowed is slow in its floor too: 120 M over a floor of 100 M is 1.2x.
  const PhaseBenchmarkResults results =
      Summarized(64, {Boot(9'000'000'000), Boot(12'000'000'000), Boot(10'000'000'000)},
                 {boot(60'000'000, 50'000'000), boot(120'000'000, 96'140'000),
                  boot(100'000'000, 46'140'000)});

  const double fixed = kFloorFixedMicroseconds * kRate / 1e6;  // 2.86 M ticks
  const ImageSummary& fast = results.sizes[0].contender;
  const double floors[] = {50'000'000 + fixed + 1'000'000, 96'140'000 + fixed + 1'000'000,
                           46'140'000 + fixed + 1'000'000};
  EXPECT_EQ(fast.total_ticks, 100'000'000u);
  EXPECT_EQ(fast.floor_ticks, static_cast<uint64_t>(floors[0]));
  EXPECT_NEAR(fast.floor_ratio, 120'000'000 / floors[1], 1e-9) << "not 100 M / 53.86 M";
  EXPECT_NEAR(fast.floor_ratio_lowest, 60'000'000 / floors[0], 1e-9);
  EXPECT_NEAR(fast.floor_ratio_highest, 100'000'000 / floors[2], 1e-9);
  EXPECT_DOUBLE_EQ(results.sizes[0].total_ratio, 100.0) << "10 G over 100 M, the medians";
  EXPECT_DOUBLE_EQ(results.sizes[0].total_ratio_lowest, 100.0) << "round 3: 10 G over 100 M";

  std::ostringstream markdown;
  WriteBenchmarkMarkdown(markdown, results);
  const std::string text = markdown.str();
  EXPECT_NE(text.find("| vCPUs | image | start-up |"), std::string::npos) << text;
  // 100 M ticks at 2.6 GHz are 38,462 us.
  EXPECT_NE(text.find("| 64 | fast | 3,846 | 19,231 | 7,692 | 38,462 | 60.0% | 20,715 | 1.20x | "
                      "1.11-2.00x | 100.0x | 100.0x |"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("```\ngoals of fast:\n"), std::string::npos) << text;
}

// The start-up split comes from the boots that marked both calls in order; others are left out.
TEST(PhaseBenchmarkTest, TheStartupSplitLeavesOutBootsWithoutItsMarks) {
  const auto boot = [](uint64_t locate, uint64_t installed) {
    DriverPhases phases = Boot(10'000'000);  // start-up: 1 M ticks
    phases.first_locate_ticks = locate;
    phases.tsc_installed_ticks = installed;
    return phases;
  };
  const ImageSummary summary =
      SummarizeBoots({boot(200'000, 700'000), boot(0, 0), boot(400'000, 300'000),
                      boot(300'000, 900'000)},
                     kRate);
  // The second boot marked nothing and the third marked out of order: two boots remain.
  EXPECT_EQ(summary.startup_port_ticks, 250'000u);
  EXPECT_EQ(summary.startup_tsc_ticks, 550'000u);
  EXPECT_EQ(summary.startup_rest_ticks, 200'000u);
}

TEST(PhaseBenchmarkTest, TheBenchmarkBlockIsReplacedBetweenItsMarkersOnly) {
  struct BlockCase {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  const BlockCase cases[] = {
      {"between the markers", "head\n<!-- benchmark -->\nold\ntable\n<!-- /benchmark -->\ntail\n",
       "head\n<!-- benchmark -->\nNEW\n<!-- /benchmark -->\ntail\n"},
      {"an empty block", "<!-- benchmark -->\n<!-- /benchmark -->", "<!-- benchmark -->\nNEW\n<!-- /benchmark -->"},
      {"no closing marker", "<!-- benchmark -->\nold\n", std::nullopt},
      {"no opening marker", "old\n<!-- /benchmark -->\n", std::nullopt},
      {"closing marker first", "<!-- /benchmark -->\n<!-- benchmark -->\n", std::nullopt},
      {"closing marker inside a line", "<!-- benchmark -->\nsee <!-- /benchmark -->\n", std::nullopt},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceBenchmarkBlock(c.text, "NEW\n"), c.expected);
  }
}

}  // namespace
}  // namespace zorvane::ovmf
