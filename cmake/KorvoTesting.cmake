# korvo_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest executable; each test case becomes a CTest test.
function(korvo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "KORVO_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
