# Driver code (Platform/, Library/, Cpu/) is built three ways from one list of sources:
#   - per unit, a host static library with the default profile, which unit tests link;
#   - per profile, a host shared object that the simulator loads afresh for every boot, so each
#     boot starts with the module globals as a firmware load leaves them;
#   - per profile, the PE32+ firmware image (cmake/EfiImage.cmake).

set(ZORVANE_DRIVER_HOST_FLAGS -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fvisibility=hidden -Wall -Wextra)

function(zorvane_driver_host_options target profile)
  zorvane_profile_include_dir(${profile} profile_dir ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${profile_dir})
  target_compile_options(${target} PRIVATE ${ZORVANE_DRIVER_HOST_FLAGS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# zorvane_add_driver_unit(<name> SOURCES <files...> [DEPENDS <units...>] [IMPLEMENTS_SEAM])
# Registers driver sources for the shared object and the image, and builds <name> for tests.
# IMPLEMENTS_SEAM: the unit defines functions that a unit below it declares and calls (the debug
# facility bound to the build's settings), so every link that uses it takes it whole
# (zorvane_add_whole_objects).
function(zorvane_add_driver_unit name)
  cmake_parse_arguments(U "IMPLEMENTS_SEAM" "" "SOURCES;DEPENDS" ${ARGN})
  list(TRANSFORM U_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_property(GLOBAL APPEND PROPERTY ZORVANE_DRIVER_SOURCES ${U_SOURCES})
  if(U_IMPLEMENTS_SEAM)
    zorvane_add_whole_objects(${name} SOURCES ${U_SOURCES} LIBRARIES ${U_DEPENDS})
    zorvane_driver_host_options(${name}_objects default)
    return()
  endif()
  add_library(${name} STATIC ${U_SOURCES})
  zorvane_driver_host_options(${name} default)
  if(U_DEPENDS)
    target_link_libraries(${name} PUBLIC ${U_DEPENDS})
  endif()
endfunction()

# zorvane_add_whole_objects(<name> SOURCES <files...> [LIBRARIES <libraries...>])
# <name> puts the objects of its sources (compiled as <name>_objects) on the link line of every
# executable that links it, directly or through a static library, once. Their definitions are then
# in the link whatever the order of the archives, which the implementation of a seam needs: the
# unit that declares and calls it comes later on the line.
function(zorvane_add_whole_objects name)
  cmake_parse_arguments(W "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name}_objects OBJECT ${W_SOURCES})
  target_link_libraries(${name}_objects PUBLIC ${W_LIBRARIES})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE $<TARGET_OBJECTS:${name}_objects> ${W_LIBRARIES})
  target_include_directories(${name} INTERFACE
    $<TARGET_PROPERTY:${name}_objects,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# zorvane_add_firmware_backend(SOURCES <files...>): the x86-64 instruction backend, image only.
function(zorvane_add_firmware_backend)
  cmake_parse_arguments(B "" "" "SOURCES" ${ARGN})
  list(TRANSFORM B_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_property(GLOBAL APPEND PROPERTY ZORVANE_FIRMWARE_BACKEND_SOURCES ${B_SOURCES})
endfunction()

# Builds, for every profile, build/Driver/<profile>/libZorvane.so and
# build/Firmware/<profile>/Zorvane.efi (with its link maps), its dependency expression
# Zorvane.depex and its firmware file Zorvane.ffs (Tools/FirmwareVolume/MakeDriverFile.cpp).
# The shared object leaves the processor and bus primitives (Platform/Arch/ArchPrimitives.h)
# undefined: the simulator that loads it provides them.
# Functions of the image that a normal boot does not run, placed after the rest of its code so
# that what runs spans as few pages as it can (cmake/EfiCodeOrder.cmake): the reports, which
# run only when something is wrong, and, where the page goes to the database in one package
# list, the string-by-string way that is left for a list the database refuses.
set(zorvane_report_functions
  DebugAssert DebugAssertNotNull DebugAssertEfiError DebugAssertAtSite DebugAssertAtListedSite
  AnnounceFailedStatus PutDescription PutReportText ReportTextInto DebugAssertWith
  DebugPrintFormatted DebugPrintText DebugTextWriterOver Put PutString PutNumber PutDebugDecimal
  PutDebugSignedDecimal PutDebugStatus PutDebugArgumentMarker PutEfiStatusName SendDebugText
  WaitForTransmitterIdle WriteDebugPort)
set(zorvane_string_by_string_page_functions
  PublishProcessorPage SetInEveryLanguage RegisterPackages NewOpCodeBuffer FreeOpCodeBuffer
  ReleaseOpCodeBuffer ReleaseOpCodeBlocks ReserveOpCodeSpace AppendOpCodeWithExtension AppendLabel
  AppendTextOpCode HoldsAnchor MatchesAnchor CheckedOpCodeLength OpCodeFits UpdateFormSection
  UpdateAnchoredFormSection ReleaseExportedPackageList ExportPackageListCopy)

function(zorvane_add_driver_variants)
  get_property(sources GLOBAL PROPERTY ZORVANE_DRIVER_SOURCES)
  get_property(backend GLOBAL PROPERTY ZORVANE_FIRMWARE_BACKEND_SOURCES)
  if(NOT sources)
    return()
  endif()
  foreach(profile IN LISTS ZORVANE_PROFILES)
    zorvane_add_driver_module(${profile} ${CMAKE_BINARY_DIR}/Driver/${profile})
    set(firmware_dir ${CMAKE_BINARY_DIR}/Firmware/${profile})
    set(cold ${zorvane_report_functions})
    zorvane_profile_setting(${profile} PcdPageStringsInOneUpdate one_update)
    if(one_update)
      list(APPEND cold ${zorvane_string_by_string_page_functions})
    endif()
    zorvane_add_efi_image(zorvane_image_${profile}
      PROFILE ${profile}
      OUTPUT ${firmware_dir}/Zorvane.efi
      SUBSYSTEM efi_boot_service_driver
      ENTRY ImageEntry
      SOURCES ${sources} ${backend}
      COLD ${cold})
    add_custom_command(
      OUTPUT ${firmware_dir}/Zorvane.ffs ${firmware_dir}/Zorvane.depex
      COMMAND zorvane_make_driver_file --image ${firmware_dir}/Zorvane.efi
              --version ${PROJECT_VERSION} --depex ${firmware_dir}/Zorvane.depex
              --ffs ${firmware_dir}/Zorvane.ffs
      DEPENDS ${firmware_dir}/Zorvane.efi zorvane_make_driver_file
      COMMENT "Firmware file ${firmware_dir}/Zorvane.ffs"
      VERBATIM)
    add_custom_target(zorvane_ffs_${profile} ALL
      DEPENDS ${firmware_dir}/Zorvane.ffs ${firmware_dir}/Zorvane.depex)
  endforeach()
endfunction()

# zorvane_add_driver_module(<profile> <folder> [FILE <profile file>]): the target
# zorvane_driver_<profile>, the driver's host shared object <folder>/libZorvane.so.
function(zorvane_add_driver_module profile folder)
  get_property(sources GLOBAL PROPERTY ZORVANE_DRIVER_SOURCES)
  set(module zorvane_driver_${profile})
  add_library(${module} MODULE ${sources})
  zorvane_driver_host_options(${module} ${profile} ${ARGN})
  target_compile_options(${module} PRIVATE -fno-gnu-unique)
  set_target_properties(${module} PROPERTIES
    OUTPUT_NAME Zorvane PREFIX lib LIBRARY_OUTPUT_DIRECTORY ${folder})
endfunction()

# zorvane_add_test_driver_module(<profile> PROFILE_FILE <file> OUTPUT_VARIABLE <var>)
# The driver's host shared object built with the settings of <file>, a profile that only tests
# boot (settings no shipped profile has), into the calling folder's build tree; <var> is set to
# its path. No firmware image is made, and nothing of it is installed.
function(zorvane_add_test_driver_module profile)
  cmake_parse_arguments(M "" "PROFILE_FILE;OUTPUT_VARIABLE" "" ${ARGN})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/Driver/${profile})
  zorvane_add_driver_module(${profile} ${folder} FILE ${M_PROFILE_FILE})
  set(${M_OUTPUT_VARIABLE} ${folder}/libZorvane.so PARENT_SCOPE)
endfunction()
