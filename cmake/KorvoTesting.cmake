# korvo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [SERIAL])
# One GoogleTest executable; each test case becomes a CTest test.
# Label slow suites "slow": the default test run leaves them out. SERIAL runs
# its cases alone, for tests that depend on real time passing (devices that
# play or sample at their own pace).
function(korvo_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set(props ENVIRONMENT "KORVO_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
