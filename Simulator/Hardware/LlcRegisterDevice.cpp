/*
 * Fills in the function's identity and its LLC word at construction, without making any bits
 * writable.
 */
#include "Simulator/Hardware/LlcRegisterDevice.h"

namespace zorvane::sim {
namespace {
constexpr uint16_t kDeviceIdUncorePcu = 0x2083;
constexpr uint32_t kClassSystemPeripheral = 0x088000;
}  // namespace

LlcRegisterDevice::LlcRegisterDevice(uint16_t llc_register) {
  // Bit 7 of the header type marks a multi-function device.
  SetIdentity(pci::kVendorIntel, kDeviceIdUncorePcu, kClassSystemPeripheral,
              pci::kHeaderTypeDevice | 0x80);
  SetRegister(llc::kRegister, AccessWidth::k16, llc_register);
}

}  // namespace zorvane::sim
