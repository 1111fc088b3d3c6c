// A picture of a phase benchmark (PhaseBenchmark.h): the driver's phases of both images against
// the processor count, both axes logarithmic, with the firmware's own StartupAllAPs of an empty
// procedure (one at a time and all at once) as reference lines. Hand-written SVG 1.1.
#pragma once

#include <string>

#include "Tools/Ovmf/PhaseBenchmark.h"

namespace zorvane::ovmf {

// The medians of every size, in microseconds at the run's reference rate. Sizes or phases that
// measured nothing (0 ticks) are left out of their line.
[[nodiscard]] std::string PhasePlotSvg(const PhaseBenchmarkResults& results);

}  // namespace zorvane::ovmf
