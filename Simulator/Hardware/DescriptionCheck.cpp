/*
 * Checks a machine description before hardware is built from it and throws at the first problem,
 * so later ones stay unreported until that is cured. Machine-wide fields come first, then the
 * bridges in path order, then the UART if there is one. The helpers share one message form:
 * machine name, field, offending value.
 */
#include "Simulator/Hardware/DescriptionCheck.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "Simulator/Hardware/EcamWindow.h"
#include "Simulator/Hardware/PciLocation.h"

namespace zorvane::sim {
namespace {

constexpr uint16_t kHighestPmcsrOffset = 0xFC;  // capabilities live in the first 256 bytes

[[noreturn]] void Refuse(const MachineDescription& description, const std::string& problem) {
  throw std::invalid_argument("machine description '" + description.name + "': " + problem);
}

std::string Hex(uint64_t value) {
  // Holds the longest result: "0x", 16 digits and the terminator make 19 characters.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

void CheckPmcsr(const MachineDescription& description, const std::string& what,
                uint16_t offset) {
  // Zero is accepted here because the range test below would refuse it.
  if (offset == 0) {
    return;
  }
  // The lower bound is the first capability plus the PMCSR's place inside it, 0x40 + 4 = 0x44. So
  // 0x44 passes, 0x46 fails the alignment test and 0x40 is too low.
  if (offset % 4 != 0 || offset < pci::kLowestCapabilityOffset + pci::kPmcsrFromCapability ||
      offset > kHighestPmcsrOffset) {
    Refuse(description, what + " pmcsr_offset " + Hex(offset) +
                            " must be a multiple of 4 from 0x44 to 0xFC (PMCSR sits 4 bytes "
                            "into a capability after the header)");
  }
}

void CheckLocation(const MachineDescription& description, const std::string& what,
                   uint8_t device, uint8_t function) {
  if (device > pci::kMaxDevice || function > pci::kMaxFunction) {
    Refuse(description, what + " at device " + std::to_string(device) + " function " +
                            std::to_string(function) + " is out of range (device 0-31, function 0-7)");
  }
}

}  // namespace

void CheckHardwareDescription(const MachineDescription& description) {
  if (description.processors.empty()) {
    Refuse(description, "no processors");
  }
  if (description.tsc_frequency_hz == 0) {
    Refuse(description, "tsc_frequency_hz is 0: the time-stamp counter would never advance");
  }
  if (description.pcie_base % EcamWindow::kWindowBytes != 0) {
    Refuse(description, "pcie_base " + Hex(description.pcie_base) +
                            " is not aligned to the 256 MiB configuration window");
  }
  // Written as a subtraction because base plus window could wrap. An aligned base of
  // 0xFFFFFFFFF0000000 passes the test above, yet adding 256 MiB gives 0; here it is refused.
  if (description.pcie_base > UINT64_MAX - EcamWindow::kWindowBytes) {
    Refuse(description, "pcie_base " + Hex(description.pcie_base) + " leaves no room for the window");
  }
  const auto& path = description.pci_uart_path;
  // Bridges are numbered from 0 in the messages, matching their position in the description.
  for (size_t index = 0; index < path.bridges.size(); ++index) {
    const std::string what = "pci_uart_path bridge " + std::to_string(index);
    CheckLocation(description, what, path.bridges[index].device, path.bridges[index].function);
    CheckPmcsr(description, what, path.bridges[index].pmcsr_offset);
  }
  if (path.uart) {
    CheckLocation(description, "pci_uart_path uart", path.uart->device, path.uart->function);
    CheckPmcsr(description, "pci_uart_path uart", path.uart->pmcsr_offset);
    if (path.uart->bars.size() > pci::kBarCount) {
      Refuse(description, "pci_uart_path uart has " + std::to_string(path.uart->bars.size()) +
                              " BARs; a type 0 header holds at most 6");
    }
  }
}

}  // namespace zorvane::sim
