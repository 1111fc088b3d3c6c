# QEMU's q35 machine with OVMF: its PCI Express window sits at 0xB0000000, and with no debugger
# attached an assertion is reported without the breakpoint that would stop the boot.
include(${CMAKE_CURRENT_LIST_DIR}/default.cmake)

set(PcdPciExpressBaseAddress 0xB0000000)
set(PcdDebugFeatureMask 0x0F)
