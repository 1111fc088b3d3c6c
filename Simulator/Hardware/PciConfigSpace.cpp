/*
 * Finds the PCI function that answers at a location and passes configuration reads and writes to
 * it. Root functions are held in a map, and Find falls back to asking each of them to route the
 * location downstream. Read and Write log first and then call Find afresh, so a changed bridge bus
 * number applies from the next access.
 */
#include "Simulator/Hardware/PciConfigSpace.h"

#include <stdexcept>

namespace zorvane::sim {

void PciConfigSpace::Attach(const PciLocation& location, PciFunction& function) {
  if (location.device > pci::kMaxDevice || location.function > pci::kMaxFunction) {
    throw std::invalid_argument("PCI location " + ToString(location) + " is out of range");
  }
  // emplace leaves an existing entry untouched, so the first function stays attached when the
  // second is refused.
  if (!root_functions_.emplace(location, &function).second) {
    throw std::invalid_argument("two PCI functions at " + ToString(location));
  }
}

// An exact root match wins over routing, so a bridge whose bus range covers a root function's bus
// cannot hide that function.
PciFunction* PciConfigSpace::Find(const PciLocation& location) const {
  if (auto found = root_functions_.find(location); found != root_functions_.end()) {
    return found->second;
  }
  for (const auto& [root_location, function] : root_functions_) {
    if (PciFunction* routed = function->RouteDownstream(location)) {
      return routed;
    }
  }
  return nullptr;
}

uint32_t PciConfigSpace::Read(const PciLocation& location, uint16_t reg, AccessWidth width,
                              ConfigMechanism mechanism) {
  const AccessLog::Slot slot = log_->RecordConfig(
      AccessDirection::kRead, location, reg, static_cast<uint8_t>(ByteCount(width)), 0, mechanism);
  PciFunction* function = Find(location);
  // A 16-bit vendor ID read from an empty slot gives 0xFFFF, which is how software sees that
  // nothing is there.
  const uint32_t value = function ? function->ReadConfig(reg, width) : AllOnes(width);
  log_->SetValue(slot, value);
  return value;
}

void PciConfigSpace::Write(const PciLocation& location, uint16_t reg, AccessWidth width,
                           uint32_t value, ConfigMechanism mechanism) {
  log_->RecordConfig(AccessDirection::kWrite, location, reg,
                     static_cast<uint8_t>(ByteCount(width)), value, mechanism);
  if (PciFunction* function = Find(location)) {
    function->WriteConfig(reg, width, value);
  }
}

}  // namespace zorvane::sim
