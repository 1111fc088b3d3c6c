# The order file cmake/EfiCodeOrder.cmake writes for a small first link: hot functions in their
# place, COLD ones after them, some of those listed so that a 2-byte-aligned member function and
# the empty 4-byte-aligned section of the link-time object need no padding, and the read-only
# data behind the code ordered so that the GUID needs none either.
# Run with cmake -DZORVANE_SOURCE_DIR=... -DSCRATCH_DIR=... -P this file.
file(REMOVE_RECURSE ${SCRATCH_DIR})
file(MAKE_DIRECTORY ${SCRATCH_DIR})

# The first link, as lld-link lays it out with no order file: the code section at 0x200, its
# empty aligned section first, then the pieces in the object's order, padded to each one's
# alignment (Put at 0x206 behind one byte, the GUID at 0x214 behind two).
#   piece          offset size align
#   Hot            0x200  5    1
#   Put (COLD)     0x206  4    2
#   ColdA (COLD)   0x20a  1    1
#   ColdB (COLD)   0x20b  2    1
#   HotTail        0x20d  2    1
#   Text1 (rdata)  0x20f  3    1
#   Guid (rdata)   0x214  16   4
#   Text2 (rdata)  0x224  2    1
set(pieces
  "Hot 200 5 1 .text" "?Put@Writer@@QEAAXD@Z 206 4 2 .text" "ColdA 20a 1 1 .text"
  "ColdB 20b 2 1 .text" "HotTail 20d 2 1 .text" "Text1 20f 3 1 .rdata" "Guid 214 10 4 .rdata"
  "Text2 224 2 1 .rdata")

# `value` (hex digits) as the maps write it: eight hex digits.
function(hex8 out value)
  string(LENGTH "${value}" digits)
  math(EXPR zeros "8 - ${digits}")
  string(REPEAT "0" ${zeros} padding)
  set(${out} "${padding}${value}" PARENT_SCOPE)
endfunction()

set(map " first\n\n Preferred load address is 0000000140000000\n\n")
set(lldmap "Address  Size     Align Out     In      Symbol\n00000200 00000026  4096 .text\n")
string(APPEND lldmap "00000200 00000000     4         first.efi.lto.obj:(.text)\n")
foreach(piece IN LISTS pieces)
  string(REPLACE " " ";" fields "${piece}")
  list(GET fields 0 name)
  list(GET fields 1 address)
  list(GET fields 2 size)
  list(GET fields 3 align)
  list(GET fields 4 kind)
  math(EXPR offset "0x${address} - 0x200" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" offset "${offset}")
  hex8(offset "${offset}")
  math(EXPR virtual "0x40000000 + 0x${address}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "00000001" virtual "${virtual}")
  hex8(address "${address}")
  hex8(size "${size}")
  string(APPEND map " 0001:${offset}       ${name} ${virtual}     first.efi.lto.obj\n")
  string(APPEND lldmap "${address} ${size}     ${align}         first.efi.lto.obj:(${kind})\n")
  string(APPEND lldmap "${address} 00000000     0                 ${name}\n")
endforeach()
string(APPEND lldmap "00000240 00000008  4096 .data\n")
file(WRITE ${SCRATCH_DIR}/first.map "${map}")
file(WRITE ${SCRATCH_DIR}/first.lldmap "${lldmap}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -DMAP=${SCRATCH_DIR}/first.map -DLLDMAP=${SCRATCH_DIR}/first.lldmap
          -DCOLD=Put,ColdA,ColdB -DOUT=${SCRATCH_DIR}/code.order
          -P ${ZORVANE_SOURCE_DIR}/cmake/EfiCodeOrder.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "EfiCodeOrder.cmake failed:\n${output}")
endif()
file(READ ${SCRATCH_DIR}/code.order order)

# The hot functions end at 0x207: ColdA (1 byte) brings Put to 0x208, which ends at 0x20c, where
# the empty section lands aligned; ColdB follows it, unlisted, and the code ends at 0x20e. Text2
# (2 bytes) brings the GUID to 0x210, and Text1 comes last.
set(expected "Hot\nHotTail\nColdA\n?Put@Writer@@QEAAXD@Z\nText2\nGuid\nText1\n")
if(NOT order STREQUAL expected)
  message(FATAL_ERROR "the order file is\n${order}\nexpected\n${expected}")
endif()
