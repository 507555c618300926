# One place for the options every target of the project gets: standard, warnings, sanitizers.
option(LUMITICK_WERROR "Treat warnings as errors" OFF)
set(LUMITICK_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined | thread | empty")

if(LUMITICK_SANITIZE)
  add_compile_options(-fsanitize=${LUMITICK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${LUMITICK_SANITIZE})
endif()

function(lumitick_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(LUMITICK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A sanitizer's report in a test's output fails it, also one from a program the test started
# that writes to the test's standard error (tests/support/SanitizerLogs.h collects the rest).
set(LUMITICK_SANITIZER_REPORT
    "runtime error: |ERROR: AddressSanitizer|ERROR: LeakSanitizer|ThreadSanitizer: data race")

# A GoogleTest executable registered with CTest, with the project's options.
function(lumitick_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lumitick_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # No test reaches the machine's system bus, where the host's time service could set its clock
  # or zone: those that need a bus start one of their own and name it.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120 FAIL_REGULAR_EXPRESSION "${LUMITICK_SANITIZER_REPORT}"
      ENVIRONMENT "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumitick-tests-have-no-system-bus")
endfunction()
