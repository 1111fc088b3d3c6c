// The ACPI registers of the LPC bridge (PCI 0:31:0) and the ACPI power-management timer behind
// them, as the TSC measurement uses them (Intel PCH datasheets, LPC interface configuration
// registers ABASE and ACTL; ACPI 6.4, section 4.8.3.3, PM1_TMR).
#pragma once

#include "Platform/PciExpress.h"

constexpr UINTN LPC_BRIDGE_BUS = 0;
constexpr UINTN LPC_BRIDGE_DEVICE = 31;
constexpr UINTN LPC_BRIDGE_FUNCTION = 0;

constexpr UINTN R_LPC_ACPI_BASE = 0x40;     // ABASE, 16 bits
constexpr UINTN R_LPC_ACPI_CONTROL = 0x44;  // ACTL, 8 bits as used here

constexpr UINTN LpcAcpiBaseAddress =
    PciExpressAddress(LPC_BRIDGE_BUS, LPC_BRIDGE_DEVICE, LPC_BRIDGE_FUNCTION, R_LPC_ACPI_BASE);
constexpr UINTN LpcAcpiControlAddress =
    PciExpressAddress(LPC_BRIDGE_BUS, LPC_BRIDGE_DEVICE, LPC_BRIDGE_FUNCTION, R_LPC_ACPI_CONTROL);

// ABASE: bits 15:7 the I/O base of the 128-byte ACPI block; bit 0 reads 1 (I/O space); the rest
// reserved.
struct LpcAcpiBase {
  static constexpr UINT16 IO_BASE_MASK = 0xFF80;

  UINT16 Value;

  [[nodiscard]] constexpr UINT16 IoBase() const {
    return static_cast<UINT16>(Value & IO_BASE_MASK);
  }
};

// ACTL: bit 7 enables the decode of the ACPI block at ABASE.
struct LpcAcpiControl {
  static constexpr UINT8 ACPI_DECODE_ENABLE = 0x80;

  UINT8 Value;

  [[nodiscard]] constexpr bool DecodeEnabled() const { return (Value & ACPI_DECODE_ENABLE) != 0; }
};

// PM1_TMR: a free-running counter at 3.579545 MHz at offset 8 of the ACPI block; it is 24 bits
// wide on these chipsets, so bit 23 is the sign of a difference between two readings.
constexpr UINTN ACPI_PM1_TMR_OFFSET = 8;
constexpr UINT64 ACPI_TIMER_FREQUENCY_HZ = 3579545;
constexpr UINT32 ACPI_TIMER_TICKS_PER_MILLISECOND = 3579;
constexpr UINT32 ACPI_TIMER_DIFFERENCE_SIGN_BIT = 1U << 23;
constexpr UINT32 ACPI_TIMER_COUNT_MASK = ACPI_TIMER_DIFFERENCE_SIGN_BIT | (ACPI_TIMER_DIFFERENCE_SIGN_BIT - 1);

static_assert(LpcAcpiBaseAddress == 0xF8040);
static_assert(LpcAcpiControlAddress == 0xF8044);
static_assert(LpcAcpiBase{0x0401}.IoBase() == 0x0400);
static_assert(LpcAcpiBase{0x18FF}.IoBase() == 0x1880);
static_assert(LpcAcpiControl{0x80}.DecodeEnabled() && !LpcAcpiControl{0x7F}.DecodeEnabled());
