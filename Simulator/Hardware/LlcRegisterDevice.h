// The uncore function that holds the last-level-cache configuration word the driver reads: PCI
// bus B (the platform record's bus), device 30, function 3, register 0x84, 16 bits, read-only.
// Bits 11:9 encode the LLC size.
#pragma once

#include <cstdint>

#include "Simulator/Hardware/PciFunction.h"

namespace zorvane::sim {

namespace llc {
constexpr uint8_t kDevice = 30;
constexpr uint8_t kFunction = 3;
constexpr uint16_t kRegister = 0x84;
}  // namespace llc

class LlcRegisterDevice final : public PciFunction {
 public:
  explicit LlcRegisterDevice(uint16_t llc_register);
};

}  // namespace zorvane::sim
