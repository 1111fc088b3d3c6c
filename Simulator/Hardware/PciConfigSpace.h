// The configuration space of the whole PCI hierarchy. Functions integrated in the root complex
// (bus 0, and the uncore bus of the LLC register) are attached at their location; functions
// behind a PCI-to-PCI bridge are reached by routing through the bridge's secondary and
// subordinate bus numbers, so a bridge whose bus numbers are not set hides them. A location with
// no function reads all ones (the master abort of PCI Local Bus 3.0, section 6.1) and ignores
// writes. Both the legacy ports and the memory-mapped window come here, and each access is logged.
#pragma once

#include <cstdint>
#include <map>

#include "Simulator/Hardware/AccessLog.h"
#include "Simulator/Hardware/AccessWidth.h"
#include "Simulator/Hardware/PciFunction.h"
#include "Simulator/Hardware/PciLocation.h"

namespace zorvane::sim {

class PciConfigSpace {
 public:
  explicit PciConfigSpace(AccessLog& log) : log_(&log) {}

  // Throws std::invalid_argument when the location is taken or out of range.
  void Attach(const PciLocation& location, PciFunction& function);

  // The function that answers at location now, or null.
  [[nodiscard]] PciFunction* Find(const PciLocation& location) const;

  uint32_t Read(const PciLocation& location, uint16_t reg, AccessWidth width,
                ConfigMechanism mechanism);
  void Write(const PciLocation& location, uint16_t reg, AccessWidth width, uint32_t value,
             ConfigMechanism mechanism);

 private:
  AccessLog* log_;
  std::map<PciLocation, PciFunction*> root_functions_;
};

}  // namespace zorvane::sim
