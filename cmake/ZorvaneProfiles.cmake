# Build profiles: each Profiles/<name>.cmake sets the Pcd values, and this turns them into a
# generated ZorvaneProfile.h whose folder goes on the include path of that profile's build.

set(zorvane_profiles_default default qemu-q35 fast)
set(zorvane_profiles_help "Build profiles whose driver is built")
# A list the user chose stands, however it was given (-D, cmake-gui, the cache file); a list
# that is only this file's default from an earlier version follows the current default, so that
# an older build folder gains a new profile such as fast when it is configured again. The
# default this file last put in the cache is kept beside it to tell the two apart; a folder from
# before that record holds the earlier default "default;qemu-q35" from this file when the entry
# carries this file's help text (an entry first given with -D carries CMake's own).
if(DEFINED CACHE{ZORVANE_PROFILES})
  if(DEFINED CACHE{ZORVANE_PROFILES_OFFERED})
    set(zorvane_profiles_offered "${ZORVANE_PROFILES_OFFERED}")
  else()
    get_property(zorvane_profiles_entry_help CACHE ZORVANE_PROFILES PROPERTY HELPSTRING)
    if(zorvane_profiles_entry_help STREQUAL zorvane_profiles_help)
      set(zorvane_profiles_offered "default;qemu-q35")
    endif()
  endif()
  if(DEFINED zorvane_profiles_offered AND ZORVANE_PROFILES STREQUAL zorvane_profiles_offered)
    set_property(CACHE ZORVANE_PROFILES PROPERTY VALUE "${zorvane_profiles_default}")
  endif()
endif()
set(ZORVANE_PROFILES ${zorvane_profiles_default} CACHE STRING "${zorvane_profiles_help}")
set(ZORVANE_PROFILES_OFFERED "${zorvane_profiles_default}" CACHE INTERNAL
    "The default list of ZORVANE_PROFILES this build folder was last offered")

# Sets <out_var> to the folder that holds the generated ZorvaneProfile.h of <profile>, whose
# settings are Profiles/<profile>.cmake or, for a profile only tests build, FILE <path>.
function(zorvane_profile_include_dir profile out_var)
  cmake_parse_arguments(P "" "FILE" "" ${ARGN})
  if(NOT P_FILE)
    set(P_FILE ${CMAKE_SOURCE_DIR}/Profiles/${profile}.cmake)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/Profiles/${profile})
  set(ZORVANE_PROFILE ${profile})
  include(${P_FILE})
  configure_file(${CMAKE_SOURCE_DIR}/Profiles/ZorvaneProfile.h.in ${dir}/ZorvaneProfile.h @ONLY)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${P_FILE})
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()

# Sets <out_var> to the value that Profiles/<profile>.cmake gives the setting <name>.
function(zorvane_profile_setting profile name out_var)
  include(${CMAKE_SOURCE_DIR}/Profiles/${profile}.cmake)
  set(${out_var} "${${name}}" PARENT_SCOPE)
endfunction()
