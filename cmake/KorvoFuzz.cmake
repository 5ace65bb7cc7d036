include_guard(GLOBAL)
# libFuzzer targets (clang only), built with -DKORVO_FUZZ=ON:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVO_FUZZ=ON
# Each folder's korvo_*_fuzz_run target runs its targets for
# KORVO_FUZZ_SECONDS seconds each; crashes, leaks and timeouts fail the step
# and leave their inputs in that folder's findings/.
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

# korvo_fuzz_target(<name> SOURCES <files...> [LIBS <libraries...>])
# The sources under test are listed here, so they are compiled with the
# fuzzer's instrumentation and the sanitizers.
function(korvo_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  if(F_LIBS)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  endif()
endfunction()
