# QEMU's q35 machine with OVMF. Its ACPI MCFG table declares the PCI Express window at
# 0xB0000000 (QEMU's default PCIEXBAR, buses 0 to 255); Tests/Firmware checks the profile
# against the table of the machine it boots. OVMF has the ICH9 LPC bridge's ACPI decode on
# (base 0x600) before drivers run, so PcdAcpiIoPortBaseAddress is not used there. With no
# debugger attached, an assertion is reported without the breakpoint that would stop the boot.
include(${CMAKE_CURRENT_LIST_DIR}/default.cmake)

set(PcdPciExpressBaseAddress 0xB0000000)
set(PcdDebugFeatureMask 0x0F)
