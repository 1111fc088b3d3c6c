/*
 * Builds a chain of bridges with an optional UART at its end and connects it to the configuration
 * space and the buses. The path owns these objects while the others keep pointers to them, so it
 * must outlive their use.
 */
#include "Simulator/Hardware/PciUartPath.h"

#include "Simulator/Hardware/PciConfigSpace.h"

namespace zorvane::sim {

PciUartPath::PciUartPath(const PciUartPathDescription& description, PciConfigSpace& config,
                         IoPortBus& io_ports, MemoryBus& memory) {
  std::vector<const PciBridge*> upstream;
  PciBridge* parent = nullptr;
  // parent is captured by reference, so each call attaches behind the most recently built bridge,
  // or to bus 0 while there is none.
  auto attach = [&](uint8_t device, uint8_t function, PciFunction& child) {
    if (parent == nullptr) {
      config.Attach({0, device, function}, child);
    } else {
      parent->AttachDownstream(device, function, child);
    }
  };
  for (const PciBridgeDescription& bridge_description : description.bridges) {
    const uint8_t primary_bus = parent ? parent->SecondaryBus() : 0;
    auto bridge = std::make_unique<PciBridge>(bridge_description, primary_bus);
    // Attaching must come before parent moves on; otherwise the bridge would become its own child
    // and routing could recurse without end.
    attach(bridge_description.device, bridge_description.function, *bridge);
    parent = bridge.get();
    upstream.push_back(bridge.get());
    // Moving the unique_ptr leaves the bridge itself in place, so the raw pointers in parent and
    // upstream stay valid.
    bridges_.push_back(std::move(bridge));
  }
  if (!description.uart) {
    return;
  }
  uart_ = std::make_unique<PciUart>(*description.uart, upstream);
  attach(description.uart->device, description.uart->function, *uart_);
  for (uint32_t index = 0; index < uart_->BarCount(); ++index) {
    // The window gets a callback instead of a fixed address, because software may move or disable
    // the BAR later.
    BaseProvider base = [uart = uart_.get(), index] { return uart->DecodedBase(index); };
    if (uart_->BarIsIo(index)) {
      io_windows_.push_back(std::make_unique<IoRegisterWindow>(uart_->Uart(), std::move(base)));
      io_ports.Attach(*io_windows_.back());
    } else {
      memory_windows_.push_back(std::make_unique<MemoryRegisterWindow>(
          uart_->Uart(), std::move(base), pciuart::kMemoryBarBytes));
      memory.Attach(*memory_windows_.back());
    }
  }
}

}  // namespace zorvane::sim
