/*
 * Assembles the machine from a description and connects its devices to the buses. The constructor
 * checks the description first, creates the processors, then attaches devices to PCI configuration
 * space, memory and the I/O ports, and builds the PCI UART path last because it takes those three
 * buses. The devices refer to one another and to the shared clock and logs, so the order in which
 * the header declares the members matters. After construction, accesses reach the devices through
 * the buses, while Pause moves time on and then looks for a stall.
 */
#include "Simulator/Hardware/SimulatedHardware.h"

#include <stdexcept>
#include <string>

#include "Simulator/Hardware/DescriptionCheck.h"

namespace zorvane::sim {
namespace {

// Runs in the initialiser of description_, the first member, so a description that fails the check
// throws before any device is built from it.
const MachineDescription& Checked(const MachineDescription& description) {
  CheckHardwareDescription(description);
  return description;
}

// A super-I/O UART answers at its logical device's base while the device is active and the LPC
// bridge passes that range to the LPC bus.
BaseProvider SuperIoUartBase(const SuperIoController& super_io, const LpcBridge& lpc,
                             uint8_t logical_device) {
  // The devices are captured by reference and their registers read on every call, so the answer
  // follows later changes to the base, the activate bit or the LPC decoding. Both devices must
  // outlive the returned function.
  return [&super_io, &lpc, logical_device]() -> std::optional<uint64_t> {
    if (!super_io.IsActive(logical_device)) {
      return std::nullopt;
    }
    const uint16_t base = super_io.IoBase(logical_device);
    if (!lpc.ForwardsToLpc(base)) {
      return std::nullopt;
    }
    return base;
  };
}

}  // namespace

SimulatedHardware::SimulatedHardware(const MachineDescription& description)
    : description_(Checked(description)),
      ecam_(description.pcie_base, pci_config_, faults_),
      lpc_(description.lpc_bridge),
      llc_device_(description.llc_register),
      cmos_(description.cmos_rate_select),
      super_io_(description.super_io, lpc_),
      com_a_window_(com_a_, SuperIoUartBase(super_io_, lpc_, superio::kLogicalDeviceComA)),
      com_b_window_(com_b_, SuperIoUartBase(super_io_, lpc_, superio::kLogicalDeviceComB)) {
  const UartStateDescription& com_a = description_.uart_at_boot;
  com_a_.SetUp(com_a.line_control, com_a.divisor, com_a.fifos_enabled);
  // The vector is filled only in this constructor, so references handed out by Processor() stay
  // valid for the life of the machine.
  processors_.reserve(description_.processors.size());
  std::shared_ptr<const ProcessorModel> model;
  for (uint32_t index = 0; index < description_.processors.size(); ++index) {
    // Processors of one part share its model: a group of equal descriptions builds one.
    ProcessorModel built =
        IntelProcessorModel(description_.processors[index], description_.tsc_frequency_hz);
    // Each new model is compared only with the one before it. Descriptions in the order A, A, B, A
    // leave three model objects: the first two processors share one, and the last A gets its own.
    if (model == nullptr || *model != built) {
      model = std::make_shared<const ProcessorModel>(std::move(built));
    }
    processors_.emplace_back(index, description_.processors[index], model, clock_, log_,
                             faults_);
  }

  pci_config_.Attach(lpc::kLocation, lpc_);
  pci_config_.Attach({description_.platform_records.platform_info_bus, llc::kDevice,
                      llc::kFunction},
                     llc_device_);
  memory_.Attach(ecam_);

  io_ports_.Attach(legacy_config_ports_);
  io_ports_.Attach(cmos_);
  io_ports_.Attach(pm_timer_);
  io_ports_.Attach(super_io_);
  io_ports_.Attach(com_a_window_);
  io_ports_.Attach(com_b_window_);
  try {
    // Only std::invalid_argument is caught, to put the machine's name and the field in front of
    // the message; other exceptions pass through unchanged.
    pci_uart_path_ = std::make_unique<PciUartPath>(description_.pci_uart_path, pci_config_,
                                                   io_ports_, memory_);
  } catch (const std::invalid_argument& error) {
    throw std::invalid_argument("machine description '" + description_.name +
                                "': pci_uart_path: " + error.what());
  }
}

SimulatedHardware::~SimulatedHardware() = default;

SimulatedProcessor& SimulatedHardware::Processor(uint32_t index) {
  if (index >= processors_.size()) {
    throw std::out_of_range("processor " + std::to_string(index) + " of a machine with " +
                            std::to_string(processors_.size()));
  }
  return processors_[index];
}

PciBridge& SimulatedHardware::PathBridge(size_t index) { return pci_uart_path_->Bridge(index); }

size_t SimulatedHardware::PathBridgeCount() const { return pci_uart_path_->BridgeCount(); }

PciUart* SimulatedHardware::PciUartDevice() { return pci_uart_path_->Uart(); }

void SimulatedHardware::Pause() {
  // The timeline's pause completes before CheckStall is entered, so the check gets the time after
  // the microsecond has passed and runs without the timeline's mutex.
  traps_.CheckStall(ExecutingProcessorIndex(), timeline_.Pause());
}

}  // namespace zorvane::sim
