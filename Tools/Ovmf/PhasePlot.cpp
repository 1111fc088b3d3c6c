/*
 * Turns a benchmark run's results into one SVG string. CollectSeries reduces the boots to labelled
 * lines of medians in microseconds, ScaleFor takes the axis ranges from those lines, and the
 * drawing functions then place everything through that one PlotScale, so grid, labels and curves
 * agree. The scale has to be made from the same series that are drawn, because the grid and the
 * curves have no range of their own. Each piece returns SVG text for PhasePlotSvg to join; nothing
 * is kept between calls.
 */
#include "Tools/Ovmf/PhasePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace zorvane::ovmf {
namespace {

constexpr double kWidth = 860;
constexpr double kHeight = 520;
constexpr double kLeft = 80;   // room for the y labels
constexpr double kRight = 250;  // room for the legend
constexpr double kTop = 40;
constexpr double kBottom = 60;
constexpr const char* kBaselineColour = "#1f5fa8";
constexpr const char* kContenderColour = "#d9661f";
constexpr const char* kReferenceColour = "#888888";

// The label is kept as plain text and escaped when the legend is written. Points stay in the order
// of results.sizes, and the polyline joins them in that order.
struct Series {
  std::string label;
  std::string colour;
  std::string dash;  // SVG stroke-dasharray; empty: solid
  std::vector<std::pair<double, double>> points;  // processors, microseconds
};

std::string Number(double value) {
  // One decimal is a tenth of an SVG unit. The decimal sign follows the C locale, and the polyline
  // separates x from y by a comma, so the numeric locale has to use a point.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Milliseconds as the axis shows them: 0.01, 0.1, 1, 10, ...
std::string MillisecondsLabel(double microseconds) {
  char text[32];
  // %g drops trailing zeros: 10 us gives "0.01 ms" and 1000 us gives "1 ms". From 1e9 us on it
  // changes to an exponent, "1e+06 ms".
  std::snprintf(text, sizeof text, "%g ms", microseconds / 1000);
  return text;
}

// Goes over the input once, so the ampersands of the entities it writes are not escaped again.
// Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The median of one value over an image's boots, in microseconds; 0 when none measured it.
double MedianMicroseconds(const std::vector<DriverPhases>& boots, uint64_t reference_hz,
                          uint64_t DriverPhases::*member) {
  std::vector<uint64_t> ticks;
  for (const DriverPhases& boot : boots) {
    // Zero means that the boot did not measure this phase; counting it would pull the median down.
    if (boot.*member != 0) {
      ticks.push_back(boot.*member);
    }
  }
  if (ticks.empty() || reference_hz == 0) {
    return 0;
  }
  std::sort(ticks.begin(), ticks.end());
  // With an even count this is the upper of the two middle values: 3000 and 5000 ticks give 5000,
  // which at 1 GHz is 5 us. One rate converts all boots, so their ticks stay comparable.
  return static_cast<double>(ticks[ticks.size() / 2]) * 1e6 / static_cast<double>(reference_hz);
}

std::vector<Series> CollectSeries(const PhaseBenchmarkResults& results) {
  struct Phase {
    const char* name;
    uint64_t DriverPhases::*member;
    const char* dash;
  };
  const Phase phases[] = {{"total", &DriverPhases::total_ticks, ""},
                          {"collection", &DriverPhases::collection_ticks, "7,4"},
                          {"page", &DriverPhases::page_ticks, "2,3"}};
  std::vector<Series> series;
  // The order of these loops is also the order of the legend: the baseline's three phases, the
  // contender's three, then the two reference lines.
  for (const bool baseline : {true, false}) {
    for (const Phase& phase : phases) {
      Series line{(baseline ? results.baseline_name : results.contender_name) + " " + phase.name,
                  baseline ? kBaselineColour : kContenderColour, phase.dash, {}};
      for (const SizeResult& size : results.sizes) {
        const ImageSummary& image = baseline ? size.baseline : size.contender;
        const double value = MedianMicroseconds(image.boots, results.reference_hz, phase.member);
        // Leaving out zeros also keeps them from log10, which has no finite value there.
        if (value > 0) {
          line.points.emplace_back(size.processors, value);
        }
      }
      // A line without points is kept, so its legend entry still appears.
      series.push_back(std::move(line));
    }
  }
  // The firmware's own dispatch of an empty procedure, over both images' boots.
  const std::pair<const char*, uint64_t DriverPhases::*> references[] = {
      {"empty dispatch, one at a time", &DriverPhases::idle_serial_ticks},
      {"empty dispatch, all at once", &DriverPhases::idle_parallel_ticks}};
  for (const auto& [name, member] : references) {
    Series line{name, kReferenceColour, member == &DriverPhases::idle_serial_ticks ? "7,4" : "2,3",
                {}};
    for (const SizeResult& size : results.sizes) {
      // Both images' boots are pooled before the median is taken: five of each make ten values, of
      // which the sixth smallest is used when none is zero.
      std::vector<DriverPhases> boots = size.baseline.boots;
      boots.insert(boots.end(), size.contender.boots.begin(), size.contender.boots.end());
      const double value = MedianMicroseconds(boots, results.reference_hz, member);
      if (value > 0) {
        line.points.emplace_back(size.processors, value);
      }
    }
    series.push_back(std::move(line));
  }
  return series;
}

// What the margins leave: 860 - 80 - 250 = 530 units across and 520 - 40 - 60 = 420 down.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;

// Both axes are logarithmic: y in whole decades of microseconds, x from the smallest to the
// largest processor count (a decade around it when there is only one).
struct PlotScale {
  // The four bounds are base-10 logarithms, not counts or microseconds. Each high bound must
  // differ from its low one, or X and Y divide by zero; ScaleFor sees to that.
  double x_low;
  double x_high;
  double y_low;
  double y_high;

  [[nodiscard]] double X(double processors) const {
    // From 1 to 100 processors the bounds are 0 and 2, so 10 processors land halfway, at 80 + 0.5
    // * 530 = 345.
    return kLeft + (std::log10(processors) - x_low) / (x_high - x_low) * kPlotWidth;
  }
  [[nodiscard]] double Y(double microseconds) const {
    // SVG's y grows downwards, so the height is subtracted from the bottom edge at 460. With
    // bounds 1 and 3, 100 us lands at 460 - 0.5 * 420 = 250.
    return kTop + kPlotHeight - (std::log10(microseconds) - y_low) / (y_high - y_low) * kPlotHeight;
  }
};

PlotScale ScaleFor(const std::vector<Series>& series) {
  // The x values here stand only when there are no points; the y values are extremes for the first
  // point to replace.
  double min_x = 1, max_x = 2, min_y = 1e9, max_y = 0;
  bool any = false;
  for (const Series& line : series) {
    for (const auto& [x, y] : line.points) {
      // The first point replaces the starting x range outright; otherwise the axis would begin at
      // 1 even if the smallest size were 8.
      min_x = any ? std::min(min_x, x) : x;
      max_x = any ? std::max(max_x, x) : x;
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
      any = true;
    }
  }
  // Without points max_y would still be 0 and its logarithm infinite, so an empty plot gets the
  // decade from 1 to 10 us.
  if (!any) {
    min_y = 1;
    max_y = 10;
  }
  PlotScale scale{std::log10(min_x), std::log10(max_x), std::floor(std::log10(min_y)), 0};
  // Rounds outwards to whole decades: 250 to 42000 us becomes 2 to 5, an axis from 0.1 to 100 ms.
  // The lower limit of one decade matters when all values are the same power of ten, where floor
  // and ceil meet.
  scale.y_high = std::max(std::ceil(std::log10(max_y)), scale.y_low + 1);
  // A single size has no width of its own. For 8 processors the bounds become 0.403 and 1.403,
  // which puts its point in the middle of the plot.
  if (scale.x_high - scale.x_low < 1e-9) {
    scale.x_low -= 0.5;
    scale.x_high += 0.5;
  }
  return scale;
}

// The document's start, a white background and the title.
std::string Heading(const PhaseBenchmarkResults& results) {
  // Opens the svg element that PhasePlotSvg closes. The image names come from the caller and are
  // escaped; the other parts are literals and numbers.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
         Number(kHeight) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
         "<text x=\"" + Number(kLeft) +
         "\" y=\"24\" font-size=\"15\">The driver's phases in OVMF (" +
         Escaped(results.baseline_name) + " and " + Escaped(results.contender_name) +
         "), median per size</text>\n";
}

// A line and a label at every decade of time.
std::string TimeGrid(const PlotScale& scale) {
  std::string svg;
  // The bounds are whole numbers, so the steps meet both edges: 2 to 5 draws four lines, labelled
  // 0.1, 1, 10 and 100 ms.
  for (double decade = scale.y_low; decade <= scale.y_high + 1e-9; ++decade) {
    const double y = scale.Y(std::pow(10, decade));
    svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(y) + "\" x2=\"" +
           Number(kLeft + kPlotWidth) + "\" y2=\"" + Number(y) +
           "\" stroke=\"#dddddd\"/>\n<text x=\"" + Number(kLeft - 8) + "\" y=\"" + Number(y + 4) +
           "\" text-anchor=\"end\">" + MillisecondsLabel(std::pow(10, decade)) + "</text>\n";
  }
  return svg;
}

// A line and a label at every processor count that was measured.
std::string SizeGrid(const PlotScale& scale, const PhaseBenchmarkResults& results) {
  std::string svg;
  // Goes by the sizes of the run, not by the points, so a size at which some phase was not
  // measured still has its line.
  for (const SizeResult& size : results.sizes) {
    const double x = scale.X(size.processors);
    svg += "<line x1=\"" + Number(x) + "\" y1=\"" + Number(kTop) + "\" x2=\"" + Number(x) +
           "\" y2=\"" + Number(kTop + kPlotHeight) + "\" stroke=\"#eeeeee\"/>\n<text x=\"" +
           Number(x) + "\" y=\"" + Number(kTop + kPlotHeight + 18) + "\" text-anchor=\"middle\">" +
           std::to_string(size.processors) + "</text>\n";
  }
  return svg;
}

// The x axis's title and the frame around the plot.
std::string Frame() {
  // The rectangle has no fill because it is painted after the grid and would otherwise cover it.
  return "<text x=\"" + Number(kLeft + kPlotWidth / 2) + "\" y=\"" + Number(kHeight - 16) +
         "\" text-anchor=\"middle\">virtual processors (log scale)</text>\n"
         "<rect x=\"" + Number(kLeft) + "\" y=\"" + Number(kTop) + "\" width=\"" +
         Number(kPlotWidth) + "\" height=\"" + Number(kPlotHeight) +
         "\" fill=\"none\" stroke=\"#444444\"/>\n";
}

// Each series as a line through its points, with its entry in the legend to the right.
std::string SeriesAndLegend(const PlotScale& scale, const std::vector<Series>& series) {
  std::string svg;
  double legend_y = kTop + 10;
  for (const Series& line : series) {
    // A solid line leaves the dash attribute out. The polyline and its legend sample share this
    // string, so they look the same.
    const std::string stroke = "stroke=\"" + line.colour + "\" stroke-width=\"2\"" +
                               (line.dash.empty() ? "" : " stroke-dasharray=\"" + line.dash + "\"");
    if (!line.points.empty()) {
      svg += "<polyline fill=\"none\" " + stroke + " points=\"";
      for (size_t index = 0; index < line.points.size(); ++index) {
        svg += (index == 0 ? "" : " ") + Number(scale.X(line.points[index].first)) + "," +
               Number(scale.Y(line.points[index].second));
      }
      svg += "\"/>\n";
    }
    // The legend starts 20 units right of the frame, at 860 - 250 + 20 = 630; eight entries 22
    // apart run from y = 50 to 204.
    const double legend_x = kWidth - kRight + 20;
    svg += "<line x1=\"" + Number(legend_x) + "\" y1=\"" + Number(legend_y) + "\" x2=\"" +
           Number(legend_x + 30) + "\" y2=\"" + Number(legend_y) + "\" " + stroke +
           "/>\n<text x=\"" + Number(legend_x + 38) + "\" y=\"" + Number(legend_y + 4) + "\">" +
           Escaped(line.label) + "</text>\n";
    legend_y += 22;
  }
  return svg;
}

}  // namespace

std::string PhasePlotSvg(const PhaseBenchmarkResults& results) {
  const std::vector<Series> series = CollectSeries(results);
  const PlotScale scale = ScaleFor(series);
  // SVG paints in document order, so the grids come first and the curves lie on top of them and
  // the frame.
  return Heading(results) + TimeGrid(scale) + SizeGrid(scale, results) + Frame() +
         SeriesAndLegend(scale, series) + "</svg>\n";
}

}  // namespace zorvane::ovmf
