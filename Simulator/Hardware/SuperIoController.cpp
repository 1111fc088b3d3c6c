/*
 * Models a configuration space reached through an index port and a data port. Software writes a
 * register number to the index port, then reads or writes the data port, which acts on that
 * register of the selected logical device. Cell is the single lookup behind port accesses, Peek,
 * Poke and the activation and base queries, so they all see the same bytes. The controller claims
 * its ports only while the LPC bridge forwards them.
 */
#include "Simulator/Hardware/SuperIoController.h"

#include <utility>

#include "Simulator/Hardware/LpcBridge.h"

namespace zorvane::sim {

using namespace superio;

namespace {
constexpr uint8_t kRegisterF0 = 0xF0;
constexpr uint8_t kActivateBit = 0x01;
constexpr uint8_t kFloating = 0xFF;
}  // namespace

SuperIoController::SuperIoController(const SuperIoDescription& description, const LpcBridge& lpc)
    : lpc_(&lpc) {
  auto& com_a = logical_devices_[kLogicalDeviceComA];
  com_a = {};
  com_a[kActivate] = description.uart_a_activate;
  com_a[kIoBaseHigh] = 0x03;
  com_a[kIoBaseLow] = 0xF8;
  com_a[kInterrupt] = 4;
  auto& com_b = logical_devices_[kLogicalDeviceComB];
  com_b = {};
  com_b[kActivate] = description.uart_b_activate;
  com_b[kIoBaseHigh] = 0x02;
  com_b[kIoBaseLow] = 0xF8;
  com_b[kInterrupt] = 3;
  auto& device_11 = logical_devices_[kLogicalDevice11];
  device_11 = {};
  device_11[kRegisterF0] = description.device_11_register_f0;
}

// Registers below kFirstLogicalDeviceRegister are common to all logical devices, so the device
// number is ignored for them. Above that, find is used instead of operator[] so that a lookup
// never creates a device; an absent one gives null.
const uint8_t* SuperIoController::Cell(uint8_t logical_device, uint8_t reg) const {
  if (reg < kFirstLogicalDeviceRegister) {
    return &global_[reg];
  }
  auto found = logical_devices_.find(logical_device);
  return found == logical_devices_.end() ? nullptr : &found->second[reg];
}

uint8_t* SuperIoController::Cell(uint8_t logical_device, uint8_t reg) {
  // Shares the const lookup; the cast only removes the const added on this line, as the object
  // itself is not const here.
  return const_cast<uint8_t*>(std::as_const(*this).Cell(logical_device, reg));
}

uint8_t SuperIoController::Peek(uint8_t logical_device, uint8_t reg) const {
  const uint8_t* cell = Cell(logical_device, reg);
  return cell ? *cell : kFloating;
}

void SuperIoController::Poke(uint8_t logical_device, uint8_t reg, uint8_t value) {
  if (uint8_t* cell = Cell(logical_device, reg)) {
    *cell = value;
  }
}

bool SuperIoController::IsActive(uint8_t logical_device) const {
  const uint8_t* cell = Cell(logical_device, kActivate);
  return cell && (*cell & kActivateBit) != 0;
}

uint16_t SuperIoController::IoBase(uint8_t logical_device) const {
  // COM B starts with 0x02 and 0xF8, giving 0x2F8. A device that is absent reads 0xFF twice,
  // giving 0xFFFF.
  return static_cast<uint16_t>(Peek(logical_device, kIoBaseHigh) << 8 |
                               Peek(logical_device, kIoBaseLow));
}

bool SuperIoController::DecodesPort(uint16_t port, AccessWidth width) const {
  // Only byte accesses are decoded, so a wider access starting at the index port does not reach
  // the data port through this device.
  return width == AccessWidth::k8 && (port == kIndexPort || port == kDataPort) &&
         lpc_->ForwardsToLpc(port);
}

uint32_t SuperIoController::ReadPort(uint16_t port, AccessWidth /*width*/) {
  if (port == kIndexPort) {
    // Reading back the index returns before the hook, so observers see data port accesses only.
    return index_;
  }
  const uint8_t value = Peek(SelectedLogicalDevice(), index_);
  hooks.Read(index_, 1, value);
  return value;
}

void SuperIoController::WritePort(uint16_t port, AccessWidth /*width*/, uint32_t value) {
  if (port == kIndexPort) {
    index_ = static_cast<uint8_t>(value);
    return;
  }
  Poke(SelectedLogicalDevice(), index_, static_cast<uint8_t>(value));
  // Runs after Poke, so an observer that peeks at the register finds the new value.
  hooks.Write(index_, 1, value);
}

}  // namespace zorvane::sim
