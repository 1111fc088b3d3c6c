# Writes the function order of an EFI image for lld-link's /order, from the map of a first link
# of the same objects: every function in the order that link placed it, except those named in
# COLD, which lld-link then places after all of them. So the code a boot runs sits on as few
# 4 KiB pages as it can: under QEMU's TCG, the first block translated on a page costs a walk over
# every virtual processor's TLB (about 12 us per processor, Documentation/Measurements.md).
#
#   cmake -DMAP=<first link's /map> -DCOLD=<names, comma-separated> -DOUT=<order file>
#         -P EfiCodeOrder.cmake
#
# A name in COLD is a function's own name, without its namespace or class ("FormatDebugText",
# "Put"); a name that no longer exists leaves the order as it was for the rest.
cmake_minimum_required(VERSION 3.25)
foreach(required MAP OUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "EfiCodeOrder.cmake: -D${required}= is required")
  endif()
endforeach()
string(REPLACE "," ";" cold_names "${COLD}")

file(STRINGS "${MAP}" lines)
set(code_end "")
set(placed)
foreach(line IN LISTS lines)
  # " 0001:00002350 0000067aH .rdata  CODE": the read-only data merged behind the code.
  if(line MATCHES "^ 0001:([0-9a-f]+) [0-9a-f]+H \\.rdata")
    set(code_end "${CMAKE_MATCH_1}")
  # " 0001:00000d07       ImageEntry   0000000140000f07     Zorvane.efi.lto.obj"
  elseif(line MATCHES "^ 0001:([0-9a-f]+) +([^ ]+) +[0-9a-f]+ ")
    list(APPEND placed "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
  endif()
endforeach()
if(code_end STREQUAL "")
  message(FATAL_ERROR "EfiCodeOrder.cmake: ${MAP} has no .rdata line after the code")
endif()

# The addresses have eight hex digits each, so the text order is the address order.
list(SORT placed)
set(order "")
foreach(entry IN LISTS placed)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 0 address)
  list(GET fields 1 symbol)
  if(NOT address STRLESS code_end)
    continue()
  endif()
  # A C++ name is mangled as "?Name@...", a template's as "??$Name@..."; a C name is itself.
  set(name "${symbol}")
  if(symbol MATCHES "^\\?\\??\\$?([A-Za-z_][A-Za-z0-9_]*)@")
    set(name "${CMAKE_MATCH_1}")
  endif()
  if(NOT name IN_LIST cold_names)
    string(APPEND order "${symbol}\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${order}")
