// The benchmark's summary: what one boot's bad calibration or one slow boot cannot change.
#include "Tools/Ovmf/PhaseBenchmark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <tuple>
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

// A fast boot whose floor gives it the wanted total / floor (list 1 M ticks).
DriverPhases BootAtRatio(uint64_t total, double ratio) {
  DriverPhases phases = Boot(total);
  const double fixed = kFloorFixedMicroseconds * kRate / 1e6;  // 2.86 M ticks
  phases.floor_list_ticks = 1'000'000;
  phases.idle_parallel_ticks =
      static_cast<uint64_t>(std::llround(static_cast<double>(total) / ratio - fixed - 1'000'000));
  return phases;
}

// The ratio to the floor is taken within each boot before the median; the images' ratio is
// taken within each round (both images booted back to back) before the median. In round 2 the
// host held up the fast boot alone: the quotient of the medians would fall to 85.7x, the
// rounds' median stays at 100x.
TEST(PhaseBenchmarkTest, RatiosAreTakenWithinABootAndWithinARoundBeforeTheirMedians) {
  const PhaseBenchmarkResults results = Summarized(
      64, {Boot(10'000'000'000), Boot(12'000'000'000), Boot(14'000'000'000)},
      {BootAtRatio(100'000'000, 1.05), BootAtRatio(150'000'000, 1.25),
       BootAtRatio(140'000'000, 1.10)});

  const SizeResult& size = results.sizes[0];
  const ImageSummary& fast = size.contender;
  EXPECT_EQ(fast.total_ticks, 140'000'000u);
  EXPECT_NEAR(fast.floor_ratio, 1.10, 1e-6) << "not 140 M over the median floor";
  EXPECT_NEAR(fast.floor_ratio_lowest, 1.05, 1e-6);
  EXPECT_NEAR(fast.floor_ratio_highest, 1.25, 1e-6);
  EXPECT_DOUBLE_EQ(size.total_ratio, 100.0) << "rounds 1 and 3: 100x, round 2: 80x";
  EXPECT_DOUBLE_EQ(size.total_ratio_lowest, 80.0);
  EXPECT_DOUBLE_EQ(size.total_ratio_highest, 100.0);
  EXPECT_TRUE(size.steady) << "x floor 1.05-1.25 and rounds 80-100x: within a quarter";

  std::ostringstream markdown;
  WriteBenchmarkMarkdown(markdown, results);
  const std::string text = markdown.str();
  // 140 M ticks at 2.6 GHz are 53,846 us; its floor 140 M / 1.1 = 127.27 M ticks, 48,951 us.
  EXPECT_NE(text.find("| 64 | fast | 5,385 | 26,923 | 10,769 | 53,846 | 35.7% | "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" | 1.10x | 1.05-1.25x | 100.0x | 80.0-100.0x |  |"), std::string::npos)
      << text;
  EXPECT_NE(text.find("| vCPUs | image | over the floor |"), std::string::npos) << text;
  EXPECT_NE(text.find("```\ngoals of fast:\n"), std::string::npos) << text;
  // Beyond the floor, boot by boot: 4.76 M, 30 M and 12.7 M ticks, the median 4,895 us; the
  // floors' median 120 M ticks, 46,154 us, of which 1.1x leaves a tenth.
  EXPECT_NE(text.find("; 4,895 us over a floor of 46,154 us, where 1.1x leaves 4,615 us\n"),
            std::string::npos)
      << text;
}

// A size whose middle boots disagree by more than a quarter, in x floor or in the rounds'
// quotients, is marked, and so are its goal checks; one far-off boot of five is not enough.
TEST(PhaseBenchmarkTest, ASizeWhoseMiddleBootsDisagreeIsMarkedUnsteady) {
  struct SteadyCase {
    const char* name;
    std::vector<double> ratios;     // the fast boots' total / floor
    std::vector<double> quotients;  // qemu-q35 / fast, round by round
    bool steady;
  };
  const SteadyCase cases[] = {
      {"boots agree", {1.05, 1.10, 1.12}, {100, 98, 103}, true},
      {"one boot of three far off its floor", {1.00, 1.10, 1.40}, {100, 98, 103}, false},
      {"one round of three far off", {1.05, 1.10, 1.12}, {70, 98, 103}, false},
      {"one boot of five far off at each end", {0.90, 1.08, 1.10, 1.12, 1.60},
       {60, 98, 100, 103, 140}, true},
      {"two boots of five far off", {1.05, 1.08, 1.10, 1.45, 1.60}, {98, 99, 100, 101, 102},
       false},
  };
  for (const SteadyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DriverPhases> baseline;
    std::vector<DriverPhases> contender;
    for (size_t round = 0; round < c.ratios.size(); ++round) {
      contender.push_back(BootAtRatio(100'000'000, c.ratios[round]));
      baseline.push_back(Boot(static_cast<uint64_t>(c.quotients[round] * 100'000'000)));
    }
    const PhaseBenchmarkResults results = Summarized(255, baseline, contender);
    EXPECT_EQ(results.sizes[0].steady, c.steady);
    std::ostringstream out;
    WriteGoalChecks(out, results);
    EXPECT_EQ(out.str().find("UNSTEADY") != std::string::npos, !c.steady) << out.str();
  }
}

// Start-up is checked from the smallest size to the largest, whatever order the sizes ran in,
// with a code page's first run at both; it is met within a tenth of growth.
TEST(PhaseBenchmarkTest, StartupGrowthIsCheckedFromTheSmallestSizeToTheLargest) {
  struct GrowthCase {
    const char* name;
    uint64_t startup_at_largest;
    const char* shown;  // in microseconds at 2.6 GHz
    const char* verdict;
  };
  const GrowthCase cases[] = {
      {"grows threefold", 7'800'000, "3,000", "NOT met"},
      {"a tenth above", 2'860'000, "1,100", "met"},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    PhaseBenchmarkResults results;
    results.baseline_name = "qemu-q35";
    results.contender_name = "fast";
    for (const auto& [processors, startup, code_page] :
         {std::tuple{255u, c.startup_at_largest, 7'800'000ull}, {16u, 2'600'000ull, 520'000ull}}) {
      SizeResult size;
      size.processors = processors;
      DriverPhases boot = Boot(100'000'000);
      boot.startup_ticks = startup;
      boot.code_page_ticks = code_page;
      size.baseline.boots = {Boot(10'000'000'000)};
      size.contender.boots = {boot};
      results.sizes.push_back(std::move(size));
    }
    SummarizeResults(results);
    std::ostringstream out;
    WriteGoalChecks(out, results);
    // 2.6 M ticks at 2.6 GHz are 1,000 us; a code page's first run 200 us at 16, 3,000 at 255.
    const std::string expected =
        std::string("  start-up: 1,000 us at -smp 16, ") + c.shown + " us at -smp 255 (within +10%: not growing with the processor count): " + c.verdict +
        "; a code page's first run 200 us at -smp 16, 3,000 us at -smp 255\n";
    EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();
  }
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
