// PCI Express configuration space through the memory-mapped window at PcdPciExpressBaseAddress.
// An address is bus << 20 | device << 15 | function << 12 | register and must fit in 28 bits
// ("((Address) & ~0xfffffff) == 0" is asserted); 16-bit accesses need an even address and
// 32-bit ones a multiple of 4. The Or/And forms read, combine, write back and return the value
// written.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

[[nodiscard]] constexpr UINTN PciExpressAddress(UINTN Bus, UINTN Device, UINTN Function,
                                                UINTN Register) {
  return (Bus << 20) | (Device << 15) | (Function << 12) | Register;
}

UINT8 PciCfgRead8(UINTN Address);
UINT16 PciCfgRead16(UINTN Address);
UINT32 PciCfgRead32(UINTN Address);
UINT16 PciCfgWrite16(UINTN Address, UINT16 Value);
UINT32 PciCfgWrite32(UINTN Address, UINT32 Value);
UINT8 PciCfgOr8(UINTN Address, UINT8 OrData);
UINT16 PciCfgOr16(UINTN Address, UINT16 OrData);
UINT16 PciCfgAnd16(UINTN Address, UINT16 AndData);
