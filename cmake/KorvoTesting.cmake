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

# korvo_xvfb_tests(<target> [SERIAL] [PROPERTIES ...])
# Makes the cases of a test program that opens windows CTest tests on the X
# server of the Xvfb fixture (tests/platform/xvfb.sh), one program at a time.
# SERIAL runs its cases with nothing else, for whole host runs whose frame
# pacing is measured.
function(korvo_xvfb_tests target)
  cmake_parse_arguments(X "SERIAL" "" "PROPERTIES" ${ARGN})
  set(props ENVIRONMENT "KORVO_XVFB_STATE=${CMAKE_BINARY_DIR}/tests/platform/xvfb"
            LABELS gpu FIXTURES_REQUIRED korvo_xvfb RESOURCE_LOCK korvo_xvfb
            # A window run that hangs fails instead of holding the server.
            TIMEOUT 300)
  if(X_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${props} ${X_PROPERTIES})
endfunction()
