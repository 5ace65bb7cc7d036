# Runs korvo_demo translated and interpreted; both must print the same
# results and cycle count, and the results must be the known ones.
execute_process(COMMAND ${DEMO} OUTPUT_VARIABLE translated RESULT_VARIABLE status_t)
execute_process(COMMAND ${DEMO} --interpret OUTPUT_VARIABLE interpreted RESULT_VARIABLE status_i)
if(NOT status_t EQUAL 0 OR NOT status_i EQUAL 0)
  message(FATAL_ERROR "korvo_demo failed: ${status_t} ${status_i}")
endif()
string(REPLACE "ran translated" "" translated "${translated}")
string(REPLACE "ran interpreted" "" interpreted "${interpreted}")
if(NOT translated STREQUAL interpreted)
  message(FATAL_ERROR "translated:\n${translated}\ninterpreted:\n${interpreted}")
endif()
foreach(line "primes below 10000: 1229" "byte-code machine result: 752"
             "CRC-32 of the demo text: 0xdf7554d1")
  string(FIND "${translated}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing \"${line}\" in:\n${translated}")
  endif()
endforeach()
