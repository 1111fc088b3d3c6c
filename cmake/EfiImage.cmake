# PE32+ EFI images built with clang++ for the x86_64-unknown-windows target and lld-link, from
# freestanding sources: no system headers, no runtime library, no exceptions or RTTI.

find_program(ZORVANE_EFI_CXX clang++ REQUIRED)
find_program(ZORVANE_EFI_LINK lld-link REQUIRED)

set(ZORVANE_EFI_CXX_FLAGS
  --target=x86_64-unknown-windows -std=c++20 -ffreestanding -nostdlibinc -fno-exceptions
  -fno-rtti -fshort-wchar -mno-red-zone -fno-stack-protector -mno-stack-arg-probe
  -fno-threadsafe-statics -ffunction-sections -fdata-sections -Os -Wall -Wextra)

# zorvane_add_efi_image(<target> PROFILE <p> OUTPUT <file.efi> SUBSYSTEM <s> ENTRY <symbol>
#                       SOURCES <files...>)
function(zorvane_add_efi_image target)
  cmake_parse_arguments(E "" "PROFILE;OUTPUT;SUBSYSTEM;ENTRY" "SOURCES" ${ARGN})
  zorvane_profile_include_dir(${E_PROFILE} profile_dir)
  set(obj_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.objs)
  set(objects)
  foreach(src IN LISTS E_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    string(REPLACE "/" "_" stem ${rel})
    set(obj ${obj_dir}/${stem}.obj)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${ZORVANE_EFI_CXX} ${ZORVANE_EFI_CXX_FLAGS} -I${CMAKE_SOURCE_DIR} -I${profile_dir}
              -MD -MF ${obj}.d -c ${abs} -o ${obj}
      DEPENDS ${abs}
      DEPFILE ${obj}.d
      COMMENT "EFI ${E_PROFILE}: ${rel}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  add_custom_command(
    OUTPUT ${E_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}
    COMMAND ${ZORVANE_EFI_LINK} /nologo /subsystem:${E_SUBSYSTEM} /entry:${E_ENTRY}
            /nodefaultlib /opt:ref /opt:icf /out:${E_OUTPUT} ${objects}
    DEPENDS ${objects}
    COMMENT "Linking EFI image ${E_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${E_OUTPUT})
endfunction()
