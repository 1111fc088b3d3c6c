# Writes the order of an EFI image's pieces for lld-link's /order, from the maps of a first link
# of the same objects:
# - every function in the order that link placed it, except those named in COLD, which lld-link
#   then places after all of them. So the code a boot runs sits on as few 4 KiB pages as it can:
#   under QEMU's TCG, the first block translated on a page costs a walk over every virtual
#   processor's TLB (about 12 us per processor, Documentation/Measurements.md);
# - then the read-only data behind the code (merged into .text) so that no alignment padding
#   falls between its pieces: a few byte-aligned pieces first, as many bytes as bring the end of
#   the code up to the widest alignment any piece needs, then the aligned pieces, widest first,
#   then the other byte-aligned ones. A piece's size is a multiple of its alignment, so once the
#   widest is met every later one is too. The end of the code is worked out from the first
#   link's pieces in the order above, since moving the COLD functions moves their alignment
#   padding too. The merged string literals have no name to order by; they stay last.
# - an empty aligned code section that the link-time code generation leaves in its object is
#   brought to its alignment by a few COLD functions listed behind the others (below).
#
#   cmake -DMAP=<first link's /map> -DLLDMAP=<first link's /lldmap> -DCOLD=<names, comma-separated>
#         -DOUT=<order file> -P EfiCodeOrder.cmake
#
# A name in COLD is a function's own name, without its namespace or class ("FormatDebugText",
# "Put"); a name that no longer exists leaves the order as it was for the rest.
cmake_minimum_required(VERSION 3.25)
foreach(required MAP LLDMAP OUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "EfiCodeOrder.cmake: -D${required}= is required")
  endif()
endforeach()
string(REPLACE "," ";" cold_names "${COLD}")

# The decorated name of every symbol of the merged code section, by its offset in the section:
# " 0001:00000d07       ImageEntry   0000000140000f07     Zorvane.efi.lto.obj".
file(STRINGS "${MAP}" map_lines)
foreach(line IN LISTS map_lines)
  if(line MATCHES "^ 0001:([0-9a-f]+) +([^ ]+) +[0-9a-f]+ ")
    math(EXPR offset "0x${CMAKE_MATCH_1}")
    list(APPEND names_at_${offset} "${CMAKE_MATCH_2}")
  endif()
endforeach()

# Every piece of the code section in address order, from lld's map: "address size alignment",
# then the output section, an input piece ("...obj:(.text)") or the piece's symbol, demangled.
# A piece is named (by a decorated name at its offset) only when a symbol line follows it.
file(STRINGS "${LLDMAP}" lld_lines)
set(text_start "")
set(pieces "")  # indices 0..n-1, with piece_<i>_{kind,size,align,name}
set(count 0)
set(last_piece "")
foreach(line IN LISTS lld_lines)
  if(NOT line MATCHES "^([0-9a-f]+) ([0-9a-f]+) +([0-9]+) (.*)$")
    continue()
  endif()
  math(EXPR address "0x${CMAKE_MATCH_1}")
  math(EXPR size "0x${CMAKE_MATCH_2}")
  set(align "${CMAKE_MATCH_3}")
  set(rest "${CMAKE_MATCH_4}")
  if(rest MATCHES "^ *\\.text$")
    set(text_start ${address})
  elseif(rest MATCHES "^ *\\.[a-z]+$")
    set(last_piece "")
    if(NOT text_start STREQUAL "")
      break()  # the sections behind the code
    endif()
  elseif(rest MATCHES ":\\((\\.[a-z]+)[^)]*\\)$")
    set(piece_${count}_kind "${CMAKE_MATCH_1}")
    set(piece_${count}_size ${size})
    set(piece_${count}_align ${align})
    set(piece_${count}_name "")
    set(last_piece ${count})
    math(EXPR count "${count} + 1")
  elseif(NOT last_piece STREQUAL "" AND piece_${last_piece}_name STREQUAL "")
    math(EXPR offset "${address} - ${text_start}")
    # The first name at the offset: the function's own, which lld-link orders its section by
    # (a second name inside it, as memcpy in memmove, is emitted behind it).
    if(DEFINED names_at_${offset})
      list(GET names_at_${offset} 0 piece_${last_piece}_name)
    endif()
    set(last_piece "")
  endif()
endforeach()
if(text_start STREQUAL "" OR count EQUAL 0)
  message(FATAL_ERROR "EfiCodeOrder.cmake: ${LLDMAP} has no pieces in .text")
endif()
math(EXPR last "${count} - 1")

# Where pieces placed one after another from `start`, each at its alignment, end.
function(pieces_end out start)
  set(position ${start})
  foreach(index IN LISTS ARGN)
    math(EXPR position "(${position} + ${piece_${index}_align} - 1) / ${piece_${index}_align} * \
${piece_${index}_align} + ${piece_${index}_size}")
  endforeach()
  set(${out} ${position} PARENT_SCOPE)
endfunction()

# Of the byte-aligned `candidates`, the first set found, piece by piece, whose sizes add up to
# what brings `position` to a multiple of `alignment` (none when no set does).
function(pick_filler out position alignment)
  math(EXPR wanted "(${alignment} - ${position} % ${alignment}) % ${alignment}")
  set(reached 0)
  set(fill_0 "")
  foreach(index IN LISTS ARGN)
    foreach(remainder IN LISTS reached)
      math(EXPR next "(${remainder} + ${piece_${index}_size}) % ${alignment}")
      if(NOT next IN_LIST reached)
        list(APPEND reached ${next})
        set(fill_${next} ${fill_${remainder}} ${index})
      endif()
    endforeach()
  endforeach()
  set(filler "")
  if(wanted IN_LIST reached)
    set(filler ${fill_${wanted}})
  endif()
  set(${out} ${filler} PARENT_SCOPE)
endfunction()

# The functions: listed in their order unless COLD, the rest after them in theirs.
set(listed_code "")
set(unlisted_code "")
set(cold_bytes "")  # COLD functions at byte alignment
foreach(index RANGE ${last})
  if(NOT piece_${index}_kind STREQUAL ".text")
    continue()
  endif()
  # A C++ name is mangled as "?Name@...", a template's as "??$Name@..."; a C name is itself.
  set(symbol "${piece_${index}_name}")
  set(name "${symbol}")
  if(symbol MATCHES "^\\?\\??\\$?([A-Za-z_][A-Za-z0-9_]*)@")
    set(name "${CMAKE_MATCH_1}")
  endif()
  if(symbol STREQUAL "" OR name IN_LIST cold_names)
    list(APPEND unlisted_code ${index})
    if(NOT symbol STREQUAL "" AND piece_${index}_align EQUAL 1 AND piece_${index}_size GREATER 0)
      list(APPEND cold_bytes ${index})
    endif()
  else()
    list(APPEND listed_code ${index})
  endif()
endforeach()
# The object of the link-time code generation keeps an empty code section of its own, aligned,
# first among the unlisted pieces, so lld-link puts it right behind the listed functions, where
# it costs only padding. So some COLD functions are listed behind the others (they still come
# after all the code a boot runs): the aligned ones (C++ member functions are 2-byte aligned),
# each behind byte-aligned ones that bring it to its alignment, then byte-aligned ones that
# bring the empty section to its own.
set(first_unlisted "")
if(unlisted_code)
  list(GET unlisted_code 0 first_unlisted)
endif()
if(NOT first_unlisted STREQUAL "" AND piece_${first_unlisted}_size EQUAL 0 AND
   piece_${first_unlisted}_align GREATER 1)
  set(cold_aligned "")
  foreach(index IN LISTS unlisted_code)
    if(NOT index IN_LIST cold_bytes AND NOT piece_${index}_name STREQUAL "" AND
       piece_${index}_align GREATER 1)
      list(APPEND cold_aligned ${index})
    endif()
  endforeach()
  foreach(index IN LISTS cold_aligned first_unlisted)
    pieces_end(listed_end ${text_start} ${listed_code})
    pick_filler(cold_filler ${listed_end} ${piece_${index}_align} ${cold_bytes})
    list(APPEND listed_code ${cold_filler})
    foreach(filler_index IN LISTS cold_filler)
      list(REMOVE_ITEM cold_bytes ${filler_index})
    endforeach()
    if(NOT index EQUAL first_unlisted)
      list(APPEND listed_code ${index})
    endif()
  endforeach()
  foreach(index IN LISTS listed_code)
    list(REMOVE_ITEM unlisted_code ${index})
  endforeach()
endif()
foreach(index IN LISTS listed_code)
  string(APPEND order "${piece_${index}_name}\n")
endforeach()
pieces_end(code_end ${text_start} ${listed_code} ${unlisted_code})

# The read-only data with a name and a size: byte-aligned pieces and aligned ones.
set(bytes "")
set(aligned "")
set(widest 1)
foreach(index RANGE ${last})
  if(NOT piece_${index}_kind STREQUAL ".rdata" OR piece_${index}_name STREQUAL "" OR
     piece_${index}_size EQUAL 0)
    continue()
  endif()
  if(piece_${index}_align GREATER 1)
    list(APPEND aligned ${index})
    if(piece_${index}_align GREATER widest)
      set(widest ${piece_${index}_align})
    endif()
  else()
    list(APPEND bytes ${index})
  endif()
endforeach()

# Byte-aligned pieces that fill the code's end up to the widest alignment.
pick_filler(filler ${code_end} ${widest} ${bytes})

set(data_order ${filler})
set(alignment ${widest})
while(alignment GREATER 1)
  foreach(index IN LISTS aligned)
    if(piece_${index}_align EQUAL alignment)
      list(APPEND data_order ${index})
    endif()
  endforeach()
  math(EXPR alignment "${alignment} / 2")
endwhile()
foreach(index IN LISTS bytes)
  if(NOT index IN_LIST filler)
    list(APPEND data_order ${index})
  endif()
endforeach()
foreach(index IN LISTS data_order)
  string(APPEND order "${piece_${index}_name}\n")
endforeach()
file(WRITE "${OUT}" "${order}")
