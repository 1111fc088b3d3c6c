// Refuses a machine description the hardware cannot be built from, with a message that names
// the field: no processors, a stopped TSC, a misplaced configuration window, a PMCSR where no
// capability can sit, more than six BARs.
#pragma once

#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

// Throws std::invalid_argument.
void CheckHardwareDescription(const MachineDescription& description);

}  // namespace zorvane::sim
