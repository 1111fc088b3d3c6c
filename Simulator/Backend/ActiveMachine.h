// The hardware and processor an Arch* primitive acts on. Without active hardware, or with an
// executing processor the machine does not have, the primitive cannot mean anything: it says so
// and aborts rather than touch memory it does not own.
#pragma once

#include "Simulator/Hardware/SimulatedHardware.h"

namespace zorvane::sim::backend {

[[nodiscard]] SimulatedHardware& RequireHardware(const char* primitive);
[[nodiscard]] SimulatedProcessor& RequireProcessor(const char* primitive);

}  // namespace zorvane::sim::backend
