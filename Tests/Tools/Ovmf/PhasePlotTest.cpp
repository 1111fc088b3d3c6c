/*
 * Reads the picture from PhasePlotSvg back as data and checks its geometry instead of comparing it
 * with a stored drawing. Results builds a benchmark run whose times follow simple powers of ten,
 * the plot turns it into SVG text, and Polylines recovers the plotted points from that text. With
 * such input, log scales must give equal steps between sizes, so the test compares distances
 * between points and needs no fixed coordinates. A run without sizes is checked as well, for a
 * complete document and an escaped name.
 */
#include "Tools/Ovmf/PhasePlot.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace zorvane::ovmf {
namespace {

constexpr uint64_t kHz = 1'000'000;  // one tick a microsecond

// At kHz a tick is a microsecond, so the arguments read as microseconds. idle_serial_ticks is the
// one reference filled in, which is why the test below expects a single reference line beside the
// six phases.
DriverPhases Boot(uint64_t total, uint64_t idle_serial) {
  DriverPhases phases;
  phases.tsc_frequency_hz = kHz;
  phases.total_ticks = total;
  phases.collection_ticks = total / 2;
  phases.page_ticks = total / 4;
  phases.idle_serial_ticks = idle_serial;
  return phases;
}

// Three sizes a decade apart whose totals grow tenfold each: on log scales each image's total
// is a straight line of equal steps.
PhaseBenchmarkResults Results() {
  PhaseBenchmarkResults results;
  results.baseline_name = "qemu-q35";
  results.contender_name = "fast";
  // Set by hand because the results go to the plot without passing through SummarizeResults.
  results.reference_hz = kHz;
  for (const uint64_t processors : {1, 10, 100}) {
    SizeResult size;
    size.processors = static_cast<unsigned>(processors);
    // For 10 processors the baseline total is 10,000 us and the contender's 1,000 us, a constant
    // factor of ten; both carry the same empty-dispatch time of 9,000 us.
    size.baseline.boots = {Boot(processors * 1000, processors * 900)};
    size.contender.boots = {Boot(processors * 100, processors * 900)};
    results.sizes.push_back(size);
  }
  return results;
}

std::vector<std::vector<std::pair<double, double>>> Polylines(const std::string& svg) {
  std::vector<std::vector<std::pair<double, double>>> lines;
  // Excluding '>' keeps a match inside one tag, and the group captures the list of x,y pairs,
  // which the stream below splits at blanks.
  const std::regex polyline("<polyline[^>]* points=\"([^\"]*)\"");
  for (auto match = std::sregex_iterator(svg.begin(), svg.end(), polyline);
       match != std::sregex_iterator(); ++match) {
    std::vector<std::pair<double, double>> points;
    std::istringstream text((*match)[1].str());
    for (std::string point; text >> point;) {
      const size_t comma = point.find(',');
      points.emplace_back(std::stod(point.substr(0, comma)), std::stod(point.substr(comma + 1)));
    }
    lines.push_back(points);
  }
  return lines;
}

TEST(PhasePlotTest, DrawsEveryPhaseOfBothImagesAndTheReferenceOnLogScales) {
  const std::string svg = PhasePlotSvg(Results());
  // With start position 0, rfind can match at the beginning of the text alone, so this is a prefix
  // check.
  ASSERT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  ASSERT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  for (const char* label : {"qemu-q35 total", "qemu-q35 collection", "qemu-q35 page", "fast total",
                            "fast collection", "fast page", "empty dispatch, one at a time"}) {
    EXPECT_NE(svg.find(std::string(">") + label + "<"), std::string::npos) << label;
  }
  const auto lines = Polylines(svg);
  ASSERT_EQ(lines.size(), 7u) << "six phases and the one reference that was measured";
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 3u);
    // Equal steps on both axes: tenfold counts, tenfold times.
    EXPECT_NEAR(line[1].first - line[0].first, line[2].first - line[1].first, 0.2);
    EXPECT_NEAR(line[1].second - line[0].second, line[2].second - line[1].second, 0.2);
    // SVG's y axis points down, so the longer time has the smaller y.
    EXPECT_GT(line[0].second, line[2].second) << "longer times are higher up";
  }
  // The baseline's total is ten times the contender's: one decade above it.
  const double decade = lines[0][0].second - lines[0][1].second;
  // The indexes depend on the drawing order: the baseline's total comes first and the contender's
  // total fourth, after the baseline's three phases.
  EXPECT_NEAR(lines[3][0].second - lines[0][0].second, decade, 0.2);
}

TEST(PhasePlotTest, AnEmptyRunStillGivesAPicture) {
  PhaseBenchmarkResults results;
  // The '<' would open a tag if the name went into the SVG unescaped.
  results.baseline_name = "a<b";
  const std::string svg = PhasePlotSvg(results);
  EXPECT_TRUE(Polylines(svg).empty());
  EXPECT_NE(svg.find("a&lt;b"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace zorvane::ovmf
