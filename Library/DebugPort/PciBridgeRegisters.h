// The PCI configuration registers that debug-port discovery reads and writes (PCI Local Bus 3.0,
// section 6.2 "Configuration Space Header"; PCI-to-PCI Bridge Architecture 1.2, section 3.2
// "Type 1 Configuration Space Header"; PCI Power Management 1.2, section 3.2.4 "PMCSR").
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

// Both header types.
constexpr UINTN PciCommandOffset = 0x04;
constexpr UINT16 PciCommandIoSpace = 0x0001;
constexpr UINT16 PciCommandMemorySpace = 0x0002;

// Type 0 header: six 32-bit BARs from 0x10. Bit 0 tells an I/O BAR (1) from a memory BAR (0).
constexpr UINTN PciBar0Offset = 0x10;
constexpr UINTN PciBarCount = 6;
constexpr UINT32 PciBarIoSpace = 0x00000001;
constexpr UINT32 PciMemoryBarAddressMask = 0xFFFFFFF0;
// Bits 2:0 of an I/O BAR are not address bits for the debug port's 8-byte register block.
constexpr UINT32 PciIoBarAddressMask = 0xFFFFFFF8;

[[nodiscard]] constexpr UINTN PciBarOffset(UINTN Index) { return PciBar0Offset + 4 * Index; }

// Type 1 (bridge) header.
constexpr UINTN PciBridgeSecondaryBusOffset = 0x19;
constexpr UINTN PciBridgeSubordinateBusOffset = 0x1A;
constexpr UINTN PciBridgeIoBaseOffset = 0x1C;
constexpr UINTN PciBridgeIoLimitOffset = 0x1D;
constexpr UINTN PciBridgeMemoryBaseOffset = 0x20;
constexpr UINTN PciBridgeMemoryLimitOffset = 0x22;
constexpr UINTN PciBridgeIoBaseUpperOffset = 0x30;
constexpr UINTN PciBridgeIoLimitUpperOffset = 0x32;

// I/O base/limit: bits 7:4 are address bits 15:12; bits 3:0 read 1 when the bridge decodes 32-bit
// I/O addresses, whose bits 31:16 are then in the upper base/limit registers.
struct PciBridgeIoWindowRegister {
  UINT8 Value;
  static constexpr UINT8 Decodes32Bit = 0x01;
  static constexpr UINT8 AddressShift = 4;
  [[nodiscard]] constexpr bool Is32Bit() const { return (Value & Decodes32Bit) != 0; }
  // The window bound in 4 KB units (address bits 31:12), given the upper register when 32-bit.
  [[nodiscard]] constexpr UINT32 Bound(UINT16 Upper) const {
    const UINT32 Low = Value >> AddressShift;
    return Is32Bit() ? ((static_cast<UINT32>(Upper) << AddressShift) | Low) : Low;
  }
};

// Memory base/limit: bits 15:4 are address bits 31:20, bits 3:0 are reserved.
constexpr UINT16 PciBridgeMemoryWindowMask = 0xFFF0;

// The window of the host bridge before any PCI-to-PCI bridge narrows it, in the units above.
constexpr UINT32 PciHostMemoryWindowLimit = 0xFFF0;
constexpr UINT32 PciHostIoWindowLimit = 0x0F;

// How a register base is compared against a window: a memory address as bits 31:20 in 15:4,
// an I/O port in 4 KB units.
constexpr UINT32 PciMemoryWindowAddressShift = 16;
constexpr UINT32 PciIoWindowAddressShift = 12;

// PMCSR bits 1:0 are the power state; 00 is D0.
constexpr UINT16 PciPmcsrPowerStateMask = 0x0003;
