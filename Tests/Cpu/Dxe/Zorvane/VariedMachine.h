// A machine whose processors differ from their neighbours in every value the page shows, for the
// boots of the driver module: a line in the wrong block, a block in the wrong place or a row
// written by the wrong processor shows up.
#pragma once

#include <cstddef>
#include <string>

#include "Simulator/Description/MachineDescription.h"

namespace zorvane::test {

// `count` processors, all enabled, processor n with its own signature, platform id, microcode
// revision, ratio and effective percentage (some above the bootstrap processor's reference, so
// capped); the platform records present, LLC size code 2 ("1.5"), the TSC at 2.4 GHz. A test
// disables processors or moves the PCI Express window on the description it gets.
[[nodiscard]] sim::MachineDescription VariedMachine(std::string name, size_t count);

}  // namespace zorvane::test
