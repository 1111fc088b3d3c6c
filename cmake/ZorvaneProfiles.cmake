# Build profiles: each Profiles/<name>.cmake sets the Pcd values, and this turns them into a
# generated ZorvaneProfile.h whose folder goes on the include path of that profile's build.

set(ZORVANE_PROFILES default qemu-q35 fast CACHE STRING "Build profiles whose driver is built")
# A build folder configured before the fast profile existed holds the old default list in its
# cache; bring it up to date rather than leave that folder without the fast image. A list the
# user chose is left alone.
if(ZORVANE_PROFILES STREQUAL "default;qemu-q35")
  set_property(CACHE ZORVANE_PROFILES PROPERTY VALUE "default;qemu-q35;fast")
endif()

# Sets <out_var> to the folder that holds the generated ZorvaneProfile.h of <profile>.
function(zorvane_profile_include_dir profile out_var)
  set(dir ${CMAKE_BINARY_DIR}/Profiles/${profile})
  set(ZORVANE_PROFILE ${profile})
  include(${CMAKE_SOURCE_DIR}/Profiles/${profile}.cmake)
  configure_file(${CMAKE_SOURCE_DIR}/Profiles/ZorvaneProfile.h.in ${dir}/ZorvaneProfile.h @ONLY)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/Profiles/${profile}.cmake)
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
