include_guard(GLOBAL)
# libFuzzer targets (clang only), built with -DKORVO_FUZZ=ON:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVO_FUZZ=ON
# Each target T has a run target T_run that runs it alone for
# KORVO_FUZZ_SECONDS seconds; each folder's korvo_*_fuzz_run target runs all
# of its targets, one after the other. Crashes, leaks and timeouts fail the
# step and leave their inputs in that folder's findings/.
option(KORVO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(KORVO_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs in the korvo_*_fuzz_run targets")

if(KORVO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "KORVO_FUZZ needs clang; the fuzz targets are not built")
endif()
if(KORVO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KORVO_FUZZ_ENABLED TRUE)
else()
  set(KORVO_FUZZ_ENABLED FALSE)
endif()

set(KORVO_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

# korvo_fuzz_target(<name> SOURCES <files...> [LIBS <libraries...>])
# The sources under test are listed here, so they are compiled with the
# fuzzer's instrumentation and the sanitizers.
function(korvo_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${KORVO_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  if(F_LIBS)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  endif()
endfunction()

# korvo_fuzz_run(<target> <short name> MAX_LEN <bytes> [SEEDS <folders...>]
#                [OPTIONS <libFuzzer flags...>] [PREPARE <command...>]
#                [CHECK_FINDINGS])
# Adds <target>_run: it runs PREPARE (a seed script, say), then the target
# for KORVO_FUZZ_SECONDS seconds on corpus/<short name> of the current
# binary folder, reading the SEEDS folders and the source folder's
# regressions/<short name> (inputs of past findings) as well. Findings land
# in findings/<short name>-*. CHECK_FINDINGS, for runs that go on past
# crashes (-fork=1 -ignore_crashes=1), fails the step afterwards when
# findings/<short name>-* holds any input.
function(korvo_fuzz_run target short)
  cmake_parse_arguments(R "CHECK_FINDINGS" "MAX_LEN" "SEEDS;OPTIONS;PREPARE" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(inputs ${R_SEEDS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${short})
    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/regressions/${short})
  endif()
  set(prepare)
  if(R_PREPARE)
    set(prepare COMMAND ${R_PREPARE})
  endif()
  set(check)
  if(R_CHECK_FINDINGS)
    set(check COMMAND ${CMAKE_COMMAND} -DFINDINGS=${dir}/findings -DPREFIX=${short}-
              -P ${PROJECT_SOURCE_DIR}/cmake/KorvoFuzzFindings.cmake)
  endif()
  add_custom_target(${target}_run
    ${prepare}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/corpus/${short} ${dir}/findings
    COMMAND $<TARGET_FILE:${target}> -max_total_time=${KORVO_FUZZ_SECONDS} -max_len=${R_MAX_LEN} ${R_OPTIONS}
            -artifact_prefix=${dir}/findings/${short}- ${dir}/corpus/${short} ${inputs}
    ${check}
    DEPENDS ${target}
    USES_TERMINAL
    COMMENT "Fuzzing ${target} for ${KORVO_FUZZ_SECONDS} s")
endfunction()

# korvo_fuzz_folder_run(<name> <targets...>): <name> runs each target's
# _run target; the terminal pool keeps them one at a time.
function(korvo_fuzz_folder_run name)
  add_custom_target(${name})
  foreach(target ${ARGN})
    add_dependencies(${name} ${target}_run)
  endforeach()
endfunction()
