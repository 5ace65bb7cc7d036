# Compiles the host's plain Win32 sources with mingw-w64, so that they keep
# building for Windows while the program is built and run here.
#   cmake -DCXX=<mingw g++> -DSRC=<src folder> -DOUT=<folder> -P win32_compile.cmake
foreach(file crash_filter_win32.cpp profiler_win32.cpp crash_name.cpp profiler_common.cpp output_file.cpp)
  execute_process(
    COMMAND ${CXX} -std=c++20 -Wall -Wextra -Werror -O1 -I${SRC} -c ${SRC}/host/${file} -o ${OUT}/${file}.obj
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${file} does not compile for Windows:\n${errors}")
  endif()
endforeach()
