# SPDX-License-Identifier: MIT
# zq_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [VIRTUAL_USB] [RUN_UNDER command...]
#             [TIMEOUT s])
#
# Builds one GoogleTest program and registers each of its test cases with ctest, so every
# case runs in a process of its own (the library's session is per process).  VIRTUAL_USB
# runs the program under umockdev's preload, which the virtual chip harness needs; RUN_UNDER
# runs it through the given command instead (e.g. zq312-virtual with its options and "--").
# Labels: 'sanitize' selects a test for the ASan+UBSan run, 'threads' for the TSan run.
# Every case runs through cmake/test_environment.sh (sanitizer options, offscreen Qt).
find_package(GTest REQUIRED)
include(GoogleTest)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)

# Every test program runs through this launcher, which sets the sanitizer options.
set(ZQ_TEST_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/test_environment.sh")

function(zq_add_test)
  cmake_parse_arguments(T "VIRTUAL_USB" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;RUN_UNDER" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  zq_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(T_RUN_UNDER)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${ZQ_TEST_LAUNCHER};${T_RUN_UNDER}")
  elseif(T_VIRTUAL_USB AND TARGET zq312-virtual-preload)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR
      "${ZQ_TEST_LAUNCHER};--virtual-usb;${CMAKE_BINARY_DIR}/testing/libzq312-virtual-preload.so")
    add_dependencies(${T_NAME} zq312-virtual-preload)
  elseif(T_VIRTUAL_USB)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${ZQ_TEST_LAUNCHER};${UMOCKDEV_WRAPPER}")
  else()
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${ZQ_TEST_LAUNCHER}")
  endif()
  # Test discovery cannot carry a list-valued property, so the labels travel as one word
  # ("sanitize_threads"); ctest -L takes a regular expression and still selects by each.
  string(REPLACE ";" "_" label "${T_LABELS}")
  if(label STREQUAL "")
    set(label "plain")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT})
endfunction()
