/*
 * An index-port write latches a byte whose low seven bits select the cell that later data-port
 * accesses reach; only data-port accesses call the hooks, writes after the cell has changed.
 */
#include "Simulator/Hardware/CmosRam.h"

namespace zorvane::sim {

uint32_t CmosRam::ReadPort(uint16_t port, AccessWidth /*width*/) {
  if (port == cmos::kIndexPort) {
    return index_byte_;
  }
  const uint8_t value = bytes_[SelectedIndex()];
  hooks.Read(SelectedIndex(), 1, value);
  return value;
}

void CmosRam::WritePort(uint16_t port, AccessWidth /*width*/, uint32_t value) {
  if (port == cmos::kIndexPort) {
    index_byte_ = static_cast<uint8_t>(value);
    return;
  }
  bytes_[SelectedIndex()] = static_cast<uint8_t>(value);
  hooks.Write(SelectedIndex(), 1, value);
}

}  // namespace zorvane::sim
