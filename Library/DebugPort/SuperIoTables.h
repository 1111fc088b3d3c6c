// What the platform hook writes into the super-I/O, as constant data. Register numbers follow
// the Plug and Play ISA configuration layout (Plug and Play ISA 1.0a, section 4.4 and appendix
// A): 0x07 logical device number, 0x30 activate (bit 0), 0x60/0x61 I/O base high/low byte, 0x70
// interrupt number. Register 0xF0 of logical device 0x11 is specific to the part.
#pragma once

#include "Platform/ImageData.h"
#include "Platform/Uefi/UefiBaseTypes.h"

// The index/data pair, decoded by the LPC bridge as part of the floppy range.
constexpr UINTN SuperIoIndexPort = 0x370;
constexpr UINTN SuperIoDataPort = 0x371;

constexpr UINT8 SuperIoLogicalDeviceRegister = 0x07;
constexpr UINT8 SuperIoActivateRegister = 0x30;
constexpr UINT8 SuperIoIoBaseHighRegister = 0x60;
constexpr UINT8 SuperIoIoBaseLowRegister = 0x61;
constexpr UINT8 SuperIoInterruptRegister = 0x70;
constexpr UINT8 SuperIoDevice11SpecificRegister = 0xF0;

constexpr UINT8 SuperIoUartALogicalDevice = 0x03;  // COM A, the debug port at 0x3F8
constexpr UINT8 SuperIoUartBLogicalDevice = 0x02;  // COM B at 0x2F8
// Only an activate byte of exactly this value counts as an active UART.
constexpr UINT8 SuperIoActive = 0x01;

// register = (register AND AndMask) OR OrMask
struct SuperIoAdjustEntry {
  UINT8 Register;
  UINT8 AndMask;
  UINT8 OrMask;
};
static_assert(sizeof(SuperIoAdjustEntry) == 3);
static_assert(offsetof(SuperIoAdjustEntry, AndMask) == 1 && offsetof(SuperIoAdjustEntry, OrMask) == 2);

struct SuperIoUartEntry {
  UINT8 Register;
  UINT8 Value;
};
static_assert(sizeof(SuperIoUartEntry) == 2);
static_assert(offsetof(SuperIoUartEntry, Value) == 1);

// Logical device 0x11 at I/O base 0x0CB0, bits 2:1 of its register 0xF0 cleared, activated.
inline constexpr SuperIoAdjustEntry SuperIoAdjustTable[] = {
    {SuperIoLogicalDeviceRegister, 0x00, 0x11},
    {SuperIoIoBaseHighRegister, 0x00, 0x0C},
    {SuperIoIoBaseLowRegister, 0x00, 0xB0},
    {SuperIoDevice11SpecificRegister, 0xF9, 0x00},
    {SuperIoActivateRegister, 0xFE, 0x01},
};
constexpr UINTN SuperIoAdjustCount = sizeof(SuperIoAdjustTable) / sizeof(SuperIoAdjustTable[0]);
static_assert(sizeof(SuperIoAdjustTable) == 5 * 3);

// Logical device 3 as the UART at 0x3F8 with interrupt 4, logical device 2 as the UART at 0x2F8
// with interrupt 3, both activated.
ZORVANE_NATURALLY_ALIGNED inline constexpr SuperIoUartEntry SuperIoUartTable[] = {
    {SuperIoLogicalDeviceRegister, SuperIoUartALogicalDevice},
    {SuperIoIoBaseHighRegister, 0x03},
    {SuperIoIoBaseLowRegister, 0xF8},
    {SuperIoInterruptRegister, 0x04},
    {SuperIoActivateRegister, SuperIoActive},
    {SuperIoLogicalDeviceRegister, SuperIoUartBLogicalDevice},
    {SuperIoIoBaseHighRegister, 0x02},
    {SuperIoIoBaseLowRegister, 0xF8},
    {SuperIoInterruptRegister, 0x03},
    {SuperIoActivateRegister, SuperIoActive},
};
constexpr UINTN SuperIoUartCount = sizeof(SuperIoUartTable) / sizeof(SuperIoUartTable[0]);
static_assert(sizeof(SuperIoUartTable) == 10 * 2);
