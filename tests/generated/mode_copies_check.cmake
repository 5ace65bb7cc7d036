# The translated mode_loops program must take its loops through mode tests
# into copies for a known mode, or its test proves nothing about them.
include(${CMAKE_CURRENT_LIST_DIR}/image_text.cmake)
image_text(text ${IMAGE})
foreach(needle "goto mode_test_" "_single: __attribute__((unused));" "_double: __attribute__((unused));")
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no \"${needle}\" in the translated mode_loops program")
  endif()
endforeach()
