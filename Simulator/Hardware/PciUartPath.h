// The bridges from bus 0 down to a PCI UART, and the UART, as the description lays them out:
// the first entry sits on bus 0, each later one behind the bridge before it. The path attaches
// its functions to the configuration space and the UART's register windows (one per BAR) to the
// port and memory buses.
#pragma once

#include <memory>
#include <vector>

#include "Simulator/Hardware/ByteRegisterFile.h"
#include "Simulator/Hardware/PciBridge.h"
#include "Simulator/Hardware/PciUart.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

class PciConfigSpace;

class PciUartPath {
 public:
  // Throws std::invalid_argument when a function collides with one already attached.
  PciUartPath(const PciUartPathDescription& description, PciConfigSpace& config,
              IoPortBus& io_ports, MemoryBus& memory);

  [[nodiscard]] size_t BridgeCount() const { return bridges_.size(); }
  PciBridge& Bridge(size_t index) { return *bridges_.at(index); }
  PciUart* Uart() { return uart_.get(); }

 private:
  std::vector<std::unique_ptr<PciBridge>> bridges_;
  std::unique_ptr<PciUart> uart_;
  std::vector<std::unique_ptr<IoRegisterWindow>> io_windows_;
  std::vector<std::unique_ptr<MemoryRegisterWindow>> memory_windows_;
};

}  // namespace zorvane::sim
