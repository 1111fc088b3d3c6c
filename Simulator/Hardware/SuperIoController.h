// The super-I/O's configuration registers, Plug and Play ISA layout, through its index port 0x370
// and data port 0x371: register 0x07 selects the logical device; per logical device 0x30 is the
// activate register (bit 0), 0x60/0x61 the I/O base (high, low), 0x70 the interrupt, 0xF0 and up
// device specific. Logical devices 2 (COM B), 3 (COM A) and 0x11 exist; registers of any other
// logical device read 0xFF and ignore writes. The index port reads back the selected index.
// The pair sits on the LPC bus, so it answers only while the LPC bridge forwards ports
// 0x370/0x371 (LPC enable bit 3, floppy range, with the 0x370 range chosen by IOD bit 12). No
// entry key sequence is modelled: the configuration registers are always open.
// Power-on state: LD 3 base 0x3F8 interrupt 4, LD 2 base 0x2F8 interrupt 3, activate bytes and
// LD 0x11 register 0xF0 from the description.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "Simulator/Hardware/DeviceHooks.h"
#include "Simulator/Hardware/IoPortBus.h"
#include "Simulator/Description/MachineDescription.h"

namespace zorvane::sim {

class LpcBridge;

namespace superio {
constexpr uint16_t kIndexPort = 0x370;
constexpr uint16_t kDataPort = 0x371;
constexpr uint8_t kLogicalDeviceSelect = 0x07;
constexpr uint8_t kActivate = 0x30;
constexpr uint8_t kIoBaseHigh = 0x60;
constexpr uint8_t kIoBaseLow = 0x61;
constexpr uint8_t kInterrupt = 0x70;
constexpr uint8_t kLogicalDeviceComB = 0x02;
constexpr uint8_t kLogicalDeviceComA = 0x03;
constexpr uint8_t kLogicalDevice11 = 0x11;
constexpr uint8_t kFirstLogicalDeviceRegister = 0x30;
}  // namespace superio

class SuperIoController final : public IoPortDevice {
 public:
  SuperIoController(const SuperIoDescription& description, const LpcBridge& lpc);

  [[nodiscard]] bool DecodesPort(uint16_t port, AccessWidth width) const override;
  uint32_t ReadPort(uint16_t port, AccessWidth width) override;
  void WritePort(uint16_t port, AccessWidth width, uint32_t value) override;

  // Registers 0x00-0x2F are global, 0x30 and up belong to logical_device.
  [[nodiscard]] uint8_t Peek(uint8_t logical_device, uint8_t reg) const;
  void Poke(uint8_t logical_device, uint8_t reg, uint8_t value);

  [[nodiscard]] uint8_t SelectedLogicalDevice() const { return global_[superio::kLogicalDeviceSelect]; }
  [[nodiscard]] uint8_t SelectedIndex() const { return index_; }
  [[nodiscard]] bool IsActive(uint8_t logical_device) const;
  [[nodiscard]] uint16_t IoBase(uint8_t logical_device) const;

  DeviceHooks hooks;  // offset: register index; logical device is SelectedLogicalDevice()

 private:
  [[nodiscard]] const uint8_t* Cell(uint8_t logical_device, uint8_t reg) const;
  uint8_t* Cell(uint8_t logical_device, uint8_t reg);

  const LpcBridge* lpc_;
  uint8_t index_ = 0;
  std::array<uint8_t, superio::kFirstLogicalDeviceRegister> global_{};
  std::map<uint8_t, std::array<uint8_t, 256>> logical_devices_;
};

}  // namespace zorvane::sim
