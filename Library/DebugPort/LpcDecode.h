// The LPC bridge's legacy decode set-up, written as one 32-bit configuration write through the
// legacy configuration mechanism (PCI Local Bus 3.0, section 3.2.2.3.2: CONFIG_ADDRESS at 0xCF8,
// CONFIG_DATA at 0xCFC). The registers are those of Intel PCH LPC bridges (D31:F0 offset 0x80
// "LPC I/O Decode Ranges", offset 0x82 "LPC Interface Enables").
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

constexpr UINTN PciConfigAddressPort = 0xCF8;
constexpr UINTN PciConfigDataPort = 0xCFC;

constexpr UINT32 PciConfigAddressEnable = 0x80000000;
[[nodiscard]] constexpr UINT32 LegacyPciConfigAddress(UINT32 Bus, UINT32 Device, UINT32 Function,
                                                      UINT32 Register) {
  return PciConfigAddressEnable | (Bus << 16) | (Device << 11) | (Function << 8) | Register;
}

constexpr UINT32 LpcBridgeBus = 0;
constexpr UINT32 LpcBridgeDevice = 31;
constexpr UINT32 LpcBridgeFunction = 0;
constexpr UINT32 LpcIoDecodeRangesRegister = 0x80;  // the enables follow at 0x82

// I/O decode ranges: COM A (bits 2:0) = 000, 0x3F8-0x3FF; COM B (bits 6:4) = 001, 0x2F8-0x2FF;
// parallel port (bits 9:8) = 00, 0x378-0x37F, left disabled; floppy (bit 12) = 1, 0x370-0x375
// and 0x377, where the super-I/O's index and data ports sit.
constexpr UINT16 LpcComARange3F8 = 0x0 << 0;
constexpr UINT16 LpcComBRange2F8 = 0x1 << 4;
constexpr UINT16 LpcParallelRange378 = 0x0 << 8;
constexpr UINT16 LpcFloppyRange370 = 0x1 << 12;
constexpr UINT16 LpcIoDecodeRanges =
    LpcComARange3F8 | LpcComBRange2F8 | LpcParallelRange378 | LpcFloppyRange370;

// Interface enables: COM A, COM B, floppy, keyboard controller (0x60/0x64); all others off.
constexpr UINT16 LpcEnableComA = 1u << 0;
constexpr UINT16 LpcEnableComB = 1u << 1;
constexpr UINT16 LpcEnableFloppy = 1u << 3;
constexpr UINT16 LpcEnableKeyboardController = 1u << 10;
constexpr UINT16 LpcInterfaceEnables =
    LpcEnableComA | LpcEnableComB | LpcEnableFloppy | LpcEnableKeyboardController;

constexpr UINT32 LpcDecodeConfigAddress = LegacyPciConfigAddress(
    LpcBridgeBus, LpcBridgeDevice, LpcBridgeFunction, LpcIoDecodeRangesRegister);
constexpr UINT32 LpcDecodeValue =
    (static_cast<UINT32>(LpcInterfaceEnables) << 16) | LpcIoDecodeRanges;

static_assert(LpcDecodeConfigAddress == 0x8000F880);
static_assert(LpcDecodeValue == 0x040B1010);
