# PE32+ EFI images built with clang++ for the x86_64-unknown-windows target and lld-link, from
# freestanding sources: no system headers, no runtime library, no exceptions or RTTI.
#
# The images are meant for flash, so they are kept small: code optimised for size first (-Oz),
# 32-byte section and file alignment (the UEFI image loader needs no more, UEFI 2.10 section
# 2.1.1), read-only data merged into the code section, no unwind tables, unreferenced functions
# and data dropped, identical ones folded.
# The linker's headers are packed afterwards (Tools/PeImagePack): no DOS stub program, no unused
# data directories, the zeroed globals' section folded into the one before it. Next to every image the link leaves two maps of it, <image>.map (link.exe's
# layout, with the symbols' decorated names) and <image>.lldmap (the size of every piece), which
# Scripts/image-size.py turns into the size breakdown.
# They keep their base relocations (lld-link's default /dynamicbase), because the firmware loads
# an image wherever it finds memory, and import nothing: everything comes through the system
# table the image entry receives.

find_program(ZORVANE_EFI_CXX clang++ REQUIRED)
find_program(ZORVANE_EFI_LINK lld-link REQUIRED)

set(ZORVANE_EFI_CXX_FLAGS
  --target=x86_64-unknown-windows -std=c++20 -ffreestanding -nostdlibinc -fno-exceptions
  -fno-rtti -fshort-wchar -mno-red-zone -fno-stack-protector
  # No __chkstk calls: firmware has no stack-probe routine, and its stacks are committed.
  -mno-stack-arg-probe
  # No .pdata/.xdata: nothing unwinds a firmware image.
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-threadsafe-statics -ffunction-sections -fdata-sections -Oz -Wall -Wextra
  # Whole-image optimisation at link time: the build settings fold away across files, and
  # functions called once are inlined into their caller. lld-link takes the bitcode objects.
  -flto)

# /driver only lets /align below the page size pass without a warning; it changes nothing in the
# headers of an EFI image.
set(ZORVANE_EFI_LINK_FLAGS
  /nologo /nodefaultlib /driver /dynamicbase /align:32 /filealign:32 /merge:.rdata=.text
  /opt:ref /opt:icf /debug:none /timestamp:0)

# zorvane_add_efi_image(<target> OUTPUT <file.efi> SUBSYSTEM <s> ENTRY <symbol>
#                       SOURCES <files...> [PROFILE <p>] [INCLUDE_DIRECTORIES <dirs...>]
#                       [COLD <function names...>])
# SUBSYSTEM is lld-link's name: efi_application, efi_boot_service_driver, ...
# PROFILE (default: default) puts that profile's generated ZorvaneProfile.h on the include path.
# COLD names functions a normal boot does not run; they are placed after all the others.
function(zorvane_add_efi_image target)
  cmake_parse_arguments(E "" "PROFILE;OUTPUT;SUBSYSTEM;ENTRY" "SOURCES;INCLUDE_DIRECTORIES;COLD"
                        ${ARGN})
  foreach(required OUTPUT SUBSYSTEM ENTRY SOURCES)
    if(NOT E_${required})
      message(FATAL_ERROR "zorvane_add_efi_image(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT E_PROFILE)
    set(E_PROFILE default)
  endif()
  zorvane_profile_include_dir(${E_PROFILE} profile_dir)
  set(include_flags -I${CMAKE_SOURCE_DIR} -I${profile_dir})
  foreach(dir IN LISTS E_INCLUDE_DIRECTORIES)
    get_filename_component(abs_dir ${dir} ABSOLUTE)
    list(APPEND include_flags -I${abs_dir})
  endforeach()

  set(obj_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.objs)
  set(objects)
  foreach(src IN LISTS E_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    string(REPLACE "/" "_" stem ${rel})
    set(obj ${obj_dir}/${stem}.obj)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${ZORVANE_EFI_CXX} ${ZORVANE_EFI_CXX_FLAGS} ${include_flags}
              -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs}
      DEPFILE ${obj}.d
      COMMENT "EFI ${E_PROFILE}: ${rel}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()

  get_filename_component(output_dir ${E_OUTPUT} DIRECTORY)
  get_filename_component(output_stem ${E_OUTPUT} NAME_WLE)
  set(link_command ${ZORVANE_EFI_LINK} ${ZORVANE_EFI_LINK_FLAGS} /subsystem:${E_SUBSYSTEM}
                   /entry:${E_ENTRY})
  # With COLD (function names), a first link gives the placement, and the image is linked again
  # with the named functions after all others (cmake/EfiCodeOrder.cmake says why).
  set(order_commands)
  set(order_flags)
  if(E_COLD)
    list(JOIN E_COLD "," cold_joined)
    set(order_file ${obj_dir}/code.order)
    set(order_commands
      COMMAND ${link_command} /out:${obj_dir}/first.efi /map:${obj_dir}/first.map
              /lldmap:${obj_dir}/first.lldmap ${objects}
      COMMAND ${CMAKE_COMMAND} -DMAP=${obj_dir}/first.map -DLLDMAP=${obj_dir}/first.lldmap
              -DCOLD=${cold_joined} -DOUT=${order_file}
              -P ${CMAKE_SOURCE_DIR}/cmake/EfiCodeOrder.cmake)
    set(order_flags /order:@${order_file})
  endif()
  add_custom_command(
    OUTPUT ${E_OUTPUT} ${output_dir}/${output_stem}.map ${output_dir}/${output_stem}.lldmap
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    ${order_commands}
    COMMAND ${link_command} ${order_flags} /out:${E_OUTPUT} /map:${output_dir}/${output_stem}.map
            /lldmap:${output_dir}/${output_stem}.lldmap ${objects}
    COMMAND $<TARGET_FILE:zorvane_pe_pack> ${E_OUTPUT}
    DEPENDS ${objects} zorvane_pe_pack ${CMAKE_SOURCE_DIR}/cmake/EfiCodeOrder.cmake
    COMMENT "Linking EFI image ${E_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${E_OUTPUT})
  set_target_properties(${target} PROPERTIES ZORVANE_EFI_IMAGE ${E_OUTPUT})
endfunction()
