# Warnings of the host code: the tools, the simulator, the tests and the fuzz targets build with
# -Wall -Wextra, and with -Werror, so that a new warning fails the build instead of scrolling
# past. The driver's units (ZorvaneDriver.cmake) and its images (EfiImage.cmake) keep their own
# flags. -DZORVANE_WERROR=OFF keeps the warnings but lets them pass, for a compiler newer than
# the ones the tree is built with.
option(ZORVANE_WERROR "Fail the host code's build on a compiler warning" ON)
set(ZORVANE_HOST_WARNINGS -Wall -Wextra)
if(ZORVANE_WERROR)
  list(APPEND ZORVANE_HOST_WARNINGS -Werror)
endif()

function(zorvane_host_warnings target)
  target_compile_options(${target} PRIVATE ${ZORVANE_HOST_WARNINGS})
endfunction()
