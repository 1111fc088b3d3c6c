# libFuzzer targets, built by the `fuzz` preset (ZORVANE_FUZZ=ON, clang) and run by
# Scripts/fuzz.sh. The whole host build is then compiled with -fsanitize=fuzzer-no-link,address,
# undefined (root CMakeLists.txt), so the parsers a target reaches are instrumented for coverage
# and checked for memory errors and undefined behaviour.
#
# zorvane_add_fuzz_target(<name> SOURCES <files...> [LINK <libraries...>] [SEEDS <paths...>]
#                         [OPTIONS <libFuzzer flags...>] [NOT_IN_SHORT_RUN <reason>])
#   Builds build-fuzz/Fuzz/<name>. SEEDS are files (copied into build-fuzz/Fuzz/seeds/<name>/ at
#   configure time; a missing one, such as an OVMF image that is not installed, is skipped) or
#   folders (read in place). OPTIONS go to libFuzzer on every run (e.g. -max_len=65536).
#   NOT_IN_SHORT_RUN keeps the target out of `Scripts/fuzz.sh --short` (what the test suite runs)
#   while it still finds a known fault; the reason is printed there.
# Every target is listed in build-fuzz/Fuzz/targets.tsv (name, binary, short run, options, seed
# folders), which Scripts/fuzz.sh reads; `zorvane_fuzz_targets` builds them all.

add_custom_target(zorvane_fuzz_targets)
set_property(GLOBAL PROPERTY ZORVANE_FUZZ_MANIFEST "")

function(zorvane_add_fuzz_target name)
  cmake_parse_arguments(F "" "NOT_IN_SHORT_RUN" "SOURCES;LINK;SEEDS;OPTIONS" ${ARGN})
  set(target zorvane_fuzz_${name})
  add_executable(${target} ${F_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${F_LINK})
  zorvane_host_warnings(${target})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/Fuzz)
  add_dependencies(zorvane_fuzz_targets ${target})

  set(seed_copies ${CMAKE_BINARY_DIR}/Fuzz/seeds/${name})
  file(MAKE_DIRECTORY ${seed_copies})
  set(seed_dirs ${seed_copies})
  foreach(seed IN LISTS F_SEEDS)
    get_filename_component(seed ${seed} ABSOLUTE)
    if(IS_DIRECTORY ${seed})
      list(APPEND seed_dirs ${seed})
    elseif(EXISTS ${seed})
      get_filename_component(seed_name ${seed} NAME)
      configure_file(${seed} ${seed_copies}/${seed_name} COPYONLY)
    endif()
  endforeach()

  if(F_NOT_IN_SHORT_RUN)
    set(short "no: ${F_NOT_IN_SHORT_RUN}")
  else()
    set(short "yes")
  endif()
  list(JOIN F_OPTIONS " " options)
  list(JOIN seed_dirs "\t" seeds)
  set_property(GLOBAL APPEND_STRING PROPERTY ZORVANE_FUZZ_MANIFEST
    "${name}\t$<TARGET_FILE:${target}>\t${short}\t${options}\t${seeds}\n")
endfunction()

# Writes build-fuzz/Fuzz/targets.tsv; called once, after every target is declared.
function(zorvane_write_fuzz_manifest)
  get_property(manifest GLOBAL PROPERTY ZORVANE_FUZZ_MANIFEST)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/Fuzz/targets.tsv CONTENT "${manifest}")
endfunction()
