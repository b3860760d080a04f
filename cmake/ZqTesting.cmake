# zq_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [VIRTUAL_USB] [TIMEOUT s])
#
# Builds one GoogleTest program and registers each of its test cases with ctest, so every
# case runs in a process of its own (the library's session is per process).  VIRTUAL_USB
# runs the program under umockdev's preload, which the virtual chip harness needs.
# Labels: 'sanitize' selects a test for the ASan+UBSan run, 'threads' for the TSan run.
find_package(GTest REQUIRED)
include(GoogleTest)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)

set(ZQ_TEST_ENV
  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/testing/tsan.supp"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testing/lsan.supp"
  "QT_QPA_PLATFORM=offscreen"
  "G_DEBUG=")

function(zq_add_test)
  cmake_parse_arguments(T "VIRTUAL_USB" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  zq_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(T_VIRTUAL_USB)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${UMOCKDEV_WRAPPER}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${ZQ_TEST_ENV}")
endfunction()
