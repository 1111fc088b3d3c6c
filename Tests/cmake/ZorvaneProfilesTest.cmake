# Configures the fixture project in fresh and reused build folders and checks the profile list
# each ends with: a list the user chose stands, an earlier version's default is brought up to
# the current one. Run with cmake -DZORVANE_SOURCE_DIR=... -DSCRATCH_DIR=... -P this file.
set(fixture ${CMAKE_CURRENT_LIST_DIR}/ProfilesFixture)
set(current_default "default;qemu-q35;fast")
set(failures 0)

# Configures build folder `folder` with the extra arguments and compares the resulting list.
function(expect_profiles case folder expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${fixture} -B ${SCRATCH_DIR}/${folder}
            -DZORVANE_SOURCE_DIR=${ZORVANE_SOURCE_DIR} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${case}: configuring failed:\n${output}")
    return()
  endif()
  file(READ ${SCRATCH_DIR}/${folder}/profiles.txt profiles)
  if(NOT profiles STREQUAL expected)
    message(SEND_ERROR "${case}: ZORVANE_PROFILES is \"${profiles}\", expected \"${expected}\"")
  else()
    message(STATUS "${case}: \"${profiles}\"")
  endif()
endfunction()

file(REMOVE_RECURSE ${SCRATCH_DIR})

expect_profiles("fresh folder" fresh "${current_default}")
expect_profiles("fresh folder configured again" fresh "${current_default}")
expect_profiles("user narrows the list later" fresh "default" -DZORVANE_PROFILES=default)
expect_profiles("narrowed list configured again" fresh "default")
expect_profiles("user picks the earlier default later" fresh "default;qemu-q35"
                "-DZORVANE_PROFILES=default\;qemu-q35")
expect_profiles("that list configured again" fresh "default;qemu-q35")

expect_profiles("earlier default chosen on a fresh folder" chosen "default;qemu-q35"
                "-DZORVANE_PROFILES=default\;qemu-q35")
expect_profiles("typed choice on a fresh folder" typed "default;qemu-q35"
                "-DZORVANE_PROFILES:STRING=default\;qemu-q35")
expect_profiles("chosen list configured again" chosen "default;qemu-q35")

expect_profiles("folder of an earlier version" earlier "default;qemu-q35"
                -DZORVANE_FIXTURE_EARLIER_DEFAULT=ON)
expect_profiles("that folder with this version" earlier "${current_default}"
                -DZORVANE_FIXTURE_EARLIER_DEFAULT=OFF)
expect_profiles("earlier folder where the user chose fast alone" earlier_chosen "fast"
                -DZORVANE_FIXTURE_EARLIER_DEFAULT=ON -DZORVANE_PROFILES=fast)
expect_profiles("that folder with this version" earlier_chosen "fast"
                -DZORVANE_FIXTURE_EARLIER_DEFAULT=OFF)
