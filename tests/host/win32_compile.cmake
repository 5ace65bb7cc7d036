# Compiles the plain Win32 sources (the host's and the frontend's) with
# mingw-w64, so that they keep building for Windows while the program is
# built and run here.
#   cmake -DCXX=<mingw g++> -DSRC=<src folder> -DOUT=<folder> -P win32_compile.cmake
foreach(file host/crash_filter_win32.cpp host/profiler_win32.cpp host/crash_name.cpp host/profiler_common.cpp
             host/output_file.cpp host/thread_cpu_win32.cpp host/thread_cpu.cpp frontend/executable_dir.cpp)
  string(REPLACE "/" "_" object ${file})
  execute_process(
    COMMAND ${CXX} -std=c++20 -Wall -Wextra -Werror -O1 -I${SRC} -c ${SRC}/${file} -o ${OUT}/${object}.obj
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${file} does not compile for Windows:\n${errors}")
  endif()
endforeach()
