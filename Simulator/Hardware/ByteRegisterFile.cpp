/*
 * Maps bus accesses onto byte registers through a base that is asked for again on every call.
 * Reads and writes assume the matching decode check has just succeeded, because they use the base
 * without testing it for nullopt.
 */
#include "Simulator/Hardware/ByteRegisterFile.h"

namespace zorvane::sim {

bool IoRegisterWindow::DecodesPort(uint16_t port, AccessWidth width) const {
  const std::optional<uint64_t> base = base_();
  // The whole access must fit: with base 0x3F8 and 8 registers, a 16-bit access at 0x3FF ends at
  // 0x401, beyond 0x400, and is not decoded.
  return base && port >= *base && port + ByteCount(width) <= *base + registers_->RegisterCount();
}

uint32_t IoRegisterWindow::ReadPort(uint16_t port, AccessWidth width) {
  const uint32_t offset = static_cast<uint32_t>(port - *base_());
  return ComposeBytes(width, [&](uint32_t index) { return registers_->ReadRegister(offset + index); });
}

void IoRegisterWindow::WritePort(uint16_t port, AccessWidth width, uint32_t value) {
  const uint32_t offset = static_cast<uint32_t>(port - *base_());
  SplitBytes(width, value,
             [&](uint32_t index, uint8_t byte) { registers_->WriteRegister(offset + index, byte); });
}

bool MemoryRegisterWindow::DecodesAddress(uint64_t address, AccessWidth width) const {
  const std::optional<uint64_t> base = base_();
  return base && address >= *base && address + ByteCount(width) <= *base + aperture_bytes_;
}

uint32_t MemoryRegisterWindow::ReadMemory(uint64_t address, AccessWidth width) {
  const uint64_t offset = address - *base_();
  return ComposeBytes(width, [&](uint32_t index) -> uint8_t {
    // Decoding checks only the aperture, so each byte is checked here. With 8 registers, a 32-bit
    // read at offset 6 returns registers 6 and 7 in the low half and zeros above.
    return offset + index < registers_->RegisterCount()
               ? registers_->ReadRegister(static_cast<uint32_t>(offset + index))
               : 0;
  });
}

void MemoryRegisterWindow::WriteMemory(uint64_t address, AccessWidth width, uint32_t value) {
  const uint64_t offset = address - *base_();
  SplitBytes(width, value, [&](uint32_t index, uint8_t byte) {
    if (offset + index < registers_->RegisterCount()) {
      registers_->WriteRegister(static_cast<uint32_t>(offset + index), byte);
    }
  });
}

}  // namespace zorvane::sim
