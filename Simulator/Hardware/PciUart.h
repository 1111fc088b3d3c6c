// A 16550-compatible UART as a PCI function (class 07:00:02), type 0 header. Its BARs follow the
// sizing rules of PCI Local Bus 3.0, section 6.2.5.1: an I/O BAR (bit 0 set) spans 8 ports, a
// memory BAR 4 KiB (32-bit, non-prefetchable); the address bits below the size and the type bits
// are read-only, so writing all ones reads back the size mask with the type bits. BARs beyond
// the description's list are not implemented (read 0). Every implemented BAR maps the UART's
// registers: I/O BARs on the port bus while command bit 0 is set, memory BARs on the memory bus
// while command bit 1 is set, in both cases only in D0 and only where every bridge above
// forwards the address. Leaving D3 for D0 resets the UART's registers (the function's internal
// reset, PCI PM 1.2 section 5.4); its configuration space keeps its values.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Simulator/Hardware/PciFunction.h"
#include "Simulator/Hardware/Uart16550.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

class PciBridge;

namespace pciuart {
constexpr uint32_t kIoBarBytes = 8;
constexpr uint32_t kMemoryBarBytes = 4096;
constexpr uint32_t kBarIoSpace = 0x1;
}  // namespace pciuart

class PciUart final : public PciFunction {
 public:
  PciUart(const PciUartDescription& description, std::vector<const PciBridge*> upstream);

  Uart16550& Uart() { return uart_; }
  [[nodiscard]] uint32_t BarCount() const { return static_cast<uint32_t>(bar_is_io_.size()); }
  [[nodiscard]] bool BarIsIo(uint32_t index) const { return bar_is_io_.at(index); }
  [[nodiscard]] uint64_t BarAddress(uint32_t index) const;
  // Where BAR index decodes the UART now, or nullopt.
  [[nodiscard]] std::optional<uint64_t> DecodedBase(uint32_t index) const;
  [[nodiscard]] uint8_t PowerState() const;

 protected:
  void AfterConfigWrite(uint16_t reg, AccessWidth width, uint32_t old_value) override;

 private:
  std::vector<bool> bar_is_io_;
  std::vector<const PciBridge*> upstream_;
  uint16_t pmcsr_offset_;
  Uart16550 uart_;
};

}  // namespace zorvane::sim
