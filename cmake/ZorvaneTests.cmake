# Test registration, one way for every test folder (Tests/README.md has the naming scheme).
#
# zorvane_add_test(NAME zorvane_<unit>_<subject>_test SOURCES <files...>
#                  [LIBRARIES <targets...>] [INCLUDE_DIRECTORIES <dirs...>]
#                  [DEFINITIONS <definitions...>] [DEPENDS <targets...>]
#                  [BOOTS_DRIVER] [MANY_THREADS]
#                  [LABELS <labels...>] [TIMEOUT <seconds>] [LABELLED_CASES <gtest filter>]
#                  [DISCOVERY_TIMEOUT <seconds>])
#   Builds a GoogleTest program (LIBRARIES in the order given, then gtest_main) and registers
#   each of its cases as the ctest test <Suite>.<Case>. The cases are listed when ctest starts,
#   not after the link, so a build never runs a test program.
#   BOOTS_DRIVER: the program loads the driver's shared object (zorvane_boots_driver).
#   MANY_THREADS: the cases boot machines of thousands of processors, one host thread each, so
#     they take turns (resource lock host_threads) to stay below the host's thread limit.
#   LABELS (one), TIMEOUT: given to every case, or with LABELLED_CASES (positive patterns of a
#     gtest filter) only to the cases it selects; the others are registered without them.
#
# zorvane_add_test(NAME <Suite>.<Case> COMMAND <command...>
#                  [LABELS <labels...>] [TIMEOUT <seconds>]
#                  [WILL_FAIL] [PASS_REGULAR_EXPRESSION <regex>])
#   Registers one test that runs a command: a CMake script, or the tool itself.
#
# Test code builds with the host warnings (ZorvaneHostWarnings.cmake): Tests/CMakeLists.txt sets
# them for the whole folder, the test programs, their support libraries and the stand-in modules
# alike.
include(GoogleTest)

function(zorvane_add_test)
  cmake_parse_arguments(T "BOOTS_DRIVER;MANY_THREADS;WILL_FAIL"
    "NAME;TIMEOUT;LABELLED_CASES;DISCOVERY_TIMEOUT;PASS_REGULAR_EXPRESSION"
    "SOURCES;LIBRARIES;INCLUDE_DIRECTORIES;DEFINITIONS;DEPENDS;LABELS;COMMAND" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zorvane_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()

  set(labelled)
  if(T_LABELS)
    list(APPEND labelled LABELS "${T_LABELS}")
  endif()
  if(T_TIMEOUT)
    list(APPEND labelled TIMEOUT ${T_TIMEOUT})
  endif()

  if(T_COMMAND)
    _zorvane_add_command_test()
  else()
    _zorvane_add_gtest_program()
  endif()
endfunction()

# The command form: variables of zorvane_add_test's scope (a macro, so it sees them).
macro(_zorvane_add_command_test)
  if(NOT T_NAME MATCHES "^[A-Z][A-Za-z0-9]*Test\\.[A-Z][A-Za-z0-9]*$")
    message(FATAL_ERROR "zorvane_add_test: a command test is named <Suite>Test.<Case>, "
                        "not \"${T_NAME}\"")
  endif()
  if(T_SOURCES OR T_LIBRARIES OR T_BOOTS_DRIVER OR T_MANY_THREADS OR T_LABELLED_CASES)
    message(FATAL_ERROR "zorvane_add_test(${T_NAME}): a command test builds no program")
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  set(properties ${labelled})
  if(T_WILL_FAIL)
    list(APPEND properties WILL_FAIL TRUE)
  endif()
  if(DEFINED T_PASS_REGULAR_EXPRESSION)
    list(APPEND properties PASS_REGULAR_EXPRESSION "${T_PASS_REGULAR_EXPRESSION}")
  endif()
  if(properties)
    set_tests_properties(${T_NAME} PROPERTIES ${properties})
  endif()
endmacro()

# The GoogleTest form: variables of zorvane_add_test's scope (a macro, so it sees them).
macro(_zorvane_add_gtest_program)
  if(NOT T_NAME MATCHES "^zorvane_[a-z0-9_]+_test$")
    message(FATAL_ERROR "zorvane_add_test: a test program is named zorvane_<unit>_<subject>_test, "
                        "not \"${T_NAME}\"")
  endif()
  if(NOT T_SOURCES)
    message(FATAL_ERROR "zorvane_add_test(${T_NAME}): SOURCES is required")
  endif()
  if(T_WILL_FAIL OR DEFINED T_PASS_REGULAR_EXPRESSION)
    message(FATAL_ERROR "zorvane_add_test(${T_NAME}): WILL_FAIL and PASS_REGULAR_EXPRESSION "
                        "are for command tests; a test program reports its own cases")
  endif()

  add_executable(${T_NAME} ${T_SOURCES})
  if(T_BOOTS_DRIVER)
    zorvane_boots_driver(${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} GTest::gtest_main)
  if(T_INCLUDE_DIRECTORIES)
    target_include_directories(${T_NAME} PRIVATE ${T_INCLUDE_DIRECTORIES})
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()

  # The discovered cases get their properties as one flat list: a second label would be read
  # as a property name.
  list(LENGTH T_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "zorvane_add_test(${T_NAME}): a test program takes one label")
  endif()
  set(every_case)
  if(T_MANY_THREADS)
    list(APPEND every_case RESOURCE_LOCK host_threads)
  endif()
  set(discovery DISCOVERY_MODE PRE_TEST)
  if(T_DISCOVERY_TIMEOUT)
    list(APPEND discovery DISCOVERY_TIMEOUT ${T_DISCOVERY_TIMEOUT})
  endif()
  if(T_LABELLED_CASES)
    _zorvane_discover_cases(${T_NAME} "-${T_LABELLED_CASES}" ${every_case})
    _zorvane_discover_cases(${T_NAME} "${T_LABELLED_CASES}" ${every_case} ${labelled})
  else()
    _zorvane_discover_cases(${T_NAME} "*" ${every_case} ${labelled})
  endif()
endmacro()

# Registers the cases of `program` that gtest filter `filter` selects, with the properties that
# follow.
function(_zorvane_discover_cases program filter)
  set(options ${discovery})
  if(NOT filter STREQUAL "*")
    list(APPEND options TEST_FILTER "${filter}")
  endif()
  if(ARGN)
    list(APPEND options PROPERTIES ${ARGN})
  endif()
  gtest_discover_tests(${program} ${options})
endfunction()
