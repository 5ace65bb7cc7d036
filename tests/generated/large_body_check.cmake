# What the emitter prints for large bodies, in the programs that run it:
#   CHECK=shared_loads      a resume switch that loads the registers once,
#                           before its cases (jump_loop);
#   CHECK=interpreted_copy  blocks that run through the interpreter where
#                           their windows fail (interpreted_copy).
# Without it those programs would pass without reaching the code they test.
include(${CMAKE_CURRENT_LIST_DIR}/image_text.cmake)
image_text(text ${IMAGE})
if(CHECK STREQUAL "shared_loads")
  string(REGEX MATCH "unlikely\\]\\] {[^}]*= ctx\\.r\\[[0-9]+\\];[^}]*switch \\(resume\\)" found "${text}")
  set(missing "no resume switch loads the registers before its cases")
elseif(CHECK STREQUAL "interpreted_copy")
  string(REGEX MATCH "execute_opcode\\(ctx, mem, " found "${text}")
  set(missing "no block runs through the interpreter where its windows fail")
else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()
if(NOT found)
  message(FATAL_ERROR "${missing} in ${IMAGE}")
endif()
