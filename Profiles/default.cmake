# The driver's own build settings. Every other profile starts from these values and changes
# settings only, never code paths.

# Debug facility: bit 0 assertions, bit 1 messages, bit 4 breakpoint after an assertion report,
# bit 5 endless loop instead when bit 4 is clear (bits 2 and 3 are not consulted).
set(PcdDebugFeatureMask 0x1F)
set(PcdDebugFixedLevel 0xFFFFFFFF)
# Initial value of the writable level word a debugger may patch; 0 lets no message through.
set(PcdDebugPatchableLevel 0x00000000)

# Firmware revision the image requires of the system table; 0 never refuses.
set(PcdMinimumFirmwareRevision 0x00000000)

# Chipset.
set(PcdPciExpressBaseAddress 0x80000000)
set(PcdAcpiIoPortBaseAddress 0x0400)

# Serial debug port.
set(PcdDebugUartBase 0x03F8)
set(PcdDebugUartBaudRate 115200)
set(PcdDebugUartClockHz 1843200)
set(PcdDebugUartLineControl 0x03)
set(PcdDebugUartFifoControl 0x07)
set(PcdDebugUartLargeFifoDepth 64)
# Bridges, then the UART: 4 bytes an entry (device, function, PMCSR offset low, high); 0xFF ends.
set(PcdDebugUartPciPath "0xFF")
set(PcdDebugUartUseMmio FALSE)
set(PcdDebugUartHwFlowControl FALSE)
set(PcdDebugUartDetectCable FALSE)

# Page population: build the whole page in the exported package list and hand it back in one
# update, rather than one string call per line and language (the same page either way).
set(PcdPageStringsInOneUpdate FALSE)
# Collection pass: the application processors run the collector all at once.
set(PcdParallelCollection FALSE)
# Collection pass: the total line, the page's handle cell and the eight string tables in one pool
# block (one allocation and one release instead of ten of each).
set(PcdCollectionBuffersInOneBlock FALSE)
