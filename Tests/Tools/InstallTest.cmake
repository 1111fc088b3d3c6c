# The install rules: `cmake --install` into a fresh prefix, then the installed tool boots the
# installed driver module (found relative to itself, not in the build tree) and every image the
# tool needs is there. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P InstallTest.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(status)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()
foreach(file bin/zorvane lib/zorvane/Driver/default/libZorvane.so
             lib/zorvane/Firmware/qemu-q35/Zorvane.efi lib/zorvane/Firmware/qemu-q35/Zorvane.ffs
             lib/zorvane/Firmware/qemu-q35/Zorvane.map lib/zorvane/Firmware/fast/Zorvane.efi
             lib/zorvane/Firmware/test-suite/BOOTX64.EFI lib/zorvane/Firmware/test-suite/PageCheck.efi
             lib/zorvane/Firmware/test-suite/HobRecords.efi lib/zorvane/Firmware/ZorvanePage.efi)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/zorvane" simulate --format json
                RESULT_VARIABLE status OUTPUT_VARIABLE document ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed zorvane simulate failed (${status}): ${errors}")
endif()
string(JSON driver GET "${document}" driver)
if(NOT driver STREQUAL "${PREFIX}/lib/zorvane/Driver/default/libZorvane.so")
  message(FATAL_ERROR "the installed tool booted ${driver}, not the installed module")
endif()
string(JSON total GET "${document}" page total)
message(STATUS "installed tool booted ${driver}: ${total} processors on its page")
file(REMOVE_RECURSE "${PREFIX}")
