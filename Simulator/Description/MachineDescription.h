// Everything the simulated machine models, as data. A test or a machine description file says
// what machine it boots; the processor count and every value the driver reports come from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::sim {

struct ProcessorDescription {
  uint32_t cpuid_signature = 0;    // CPUID.1:EAX (family, model, stepping)
  uint64_t platform_id = 0;        // IA32_PLATFORM_ID, MSR 0x17
  uint32_t microcode_revision = 0; // loaded into IA32_BIOS_SIGN_ID[63:32] by CPUID after a write of 0
  uint8_t nominal_ratio = 0;       // MSR_PLATFORM_INFO[15:8]; nominal clock = ratio x 100 MHz
  uint32_t effective_percent = 100;  // APERF rate as a percentage of the nominal clock (may exceed 100)
  bool enabled = true;             // a disabled processor is counted but never runs a procedure
};

// The platform's GUID records in the HOB list.
struct PlatformRecordsDescription {
  bool iio_uds_present = true;
  bool platform_info_present = true;
  uint8_t platform_info_bus = 0;  // byte 0x71 of the PlatformInfo data: bus of the LLC register
};

// PCI 0:31:0, the LPC bridge.
struct LpcBridgeDescription {
  uint16_t acpi_base = 0x0400;      // register 0x40
  bool acpi_decode_enabled = true;  // register 0x44 bit 7
  uint16_t io_decode_ranges = 0;    // register 0x80
  uint16_t decode_enables = 0;      // register 0x82
};

// Super-I/O behind ports 0x370/0x371, logical devices 2, 3 and 0x11.
struct SuperIoDescription {
  uint8_t uart_b_activate = 0x00;  // logical device 2, register 0x30
  uint8_t uart_a_activate = 0x00;  // logical device 3, register 0x30
  uint8_t device_11_register_f0 = 0x06;
};

// A 16550 UART's line set-up as the firmware that ran before the driver left it; the defaults are
// the power-on state.
struct UartStateDescription {
  uint8_t line_control = 0;    // LCR; bit 7 (DLAB) included
  uint16_t divisor = 0;        // divisor latch (DLM:DLL)
  bool fifos_enabled = false;  // FCR bit 0, seen in IIR bits 7:6
};

// A PCI-to-PCI bridge on the path to a PCI UART.
struct PciBridgeDescription {
  uint8_t device = 0;
  uint8_t function = 0;
  uint8_t secondary_bus = 0;
  uint8_t subordinate_bus = 0;
  uint16_t memory_base = 0;   // register 0x20, address bits 31:20 in bits 15:4
  uint16_t memory_limit = 0;  // register 0x22
  uint8_t io_base = 0;        // register 0x1C
  uint8_t io_limit = 0;       // register 0x1D
  uint16_t io_base_upper = 0;   // register 0x30
  uint16_t io_limit_upper = 0;  // register 0x32
  uint16_t pmcsr_offset = 0;    // 0: no power-management capability
  uint8_t power_state = 0;      // PMCSR bits 1:0
};

// A 16550-compatible UART that is a PCI function at the end of a bridge path.
struct PciUartDescription {
  uint8_t device = 0;
  uint8_t function = 0;
  std::vector<uint32_t> bars;  // initial BAR values (bit 0 set: I/O BAR); at most 6
  uint16_t pmcsr_offset = 0;
  uint8_t power_state = 0;
};

struct PciUartPathDescription {
  std::vector<PciBridgeDescription> bridges;  // from bus 0 down
  std::optional<PciUartDescription> uart;
};

// What the system table says about the firmware (UEFI 2.10, section 4.3).
struct FirmwareDescription {
  uint32_t system_table_revision = (2u << 16) | 70;  // EFI_SYSTEM_TABLE.Hdr.Revision: UEFI 2.70
  uint32_t firmware_revision = 0x00010000;            // EFI_SYSTEM_TABLE.FirmwareRevision
};

// Faults injected into the firmware.
struct FaultDescription {
  std::optional<uint64_t> fail_allocation;  // the k-th AllocatePool call (1-based) fails
};

struct MachineDescription {
  std::string name;
  std::vector<ProcessorDescription> processors;  // index = processor number; 0 is the bootstrap processor
  bool mp_services_present = true;
  PlatformRecordsDescription platform_records;
  uint16_t llc_register = 0;          // PCI B:30:3 register 0x84; bits 11:9 encode the LLC size
  uint64_t tsc_frequency_hz = 2'400'000'000;
  bool tsc_frequency_in_configuration_table = false;  // installed before the driver runs
  uint64_t pcie_base = 0x80000000;    // where the chipset decodes the configuration window
  LpcBridgeDescription lpc_bridge;
  uint8_t cmos_rate_select = 0x00;    // CMOS byte 0x6F
  SuperIoDescription super_io;
  UartStateDescription uart_at_boot;  // COM A, the super-I/O UART at 0x3F8
  PciUartPathDescription pci_uart_path;
  FirmwareDescription firmware;
  FaultDescription faults;
};

}  // namespace zorvane::sim
