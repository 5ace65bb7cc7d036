# Writes OUT: "#define KORVO_GUEST_RESULTS 0x..." with the address of SYMBOL in ELF.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${ELF}")
endif()
if(NOT symbols MATCHES "([0-9a-fA-F]+) [a-zA-Z] ${SYMBOL}\n")
  message(FATAL_ERROR "no symbol ${SYMBOL} in ${ELF}")
endif()
file(WRITE ${OUT} "#pragma once\n#define KORVO_GUEST_RESULTS 0x${CMAKE_MATCH_1}u\n")
