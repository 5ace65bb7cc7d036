# Runs RUN [ARG] and fails unless it exits with 0 and prints EXPECTED.
execute_process(COMMAND ${RUN} ${ARG} OUTPUT_VARIABLE output RESULT_VARIABLE status
                TIMEOUT 300)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${RUN} ${ARG} exited with ${status}; it printed:\n${output}")
endif()
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${RUN} ${ARG} printed:\n${output}\nexpected:\n${expected}")
endif()
