# The default profile with hardware flow control and cable detection on: the debug port sends a
# byte only while the peer shows DSR and CTS. No shipped profile has these settings; the boots
# of a debug port held back by its peer use this one.
include(${CMAKE_SOURCE_DIR}/Profiles/default.cmake)

set(PcdDebugUartHwFlowControl TRUE)
set(PcdDebugUartDetectCable TRUE)
