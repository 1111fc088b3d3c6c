# QEMU's q35 machine with OVMF, booting fast on many processors: the application processors run
# the collector all at once, its buffers are one pool block, and the page goes to the HII
# database in one package list update.
include(${CMAKE_CURRENT_LIST_DIR}/qemu-q35.cmake)

set(PcdPageStringsInOneUpdate TRUE)
set(PcdParallelCollection TRUE)
set(PcdCollectionBuffersInOneBlock TRUE)
