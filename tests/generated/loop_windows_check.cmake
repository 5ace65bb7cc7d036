# The translated loop_windows program must take the loops meant for it
# through a test where they are entered (and where a yield may return) into
# a copy with direct accesses, and leave
# the list walk, whose base a load writes, without one; otherwise its test
# proves nothing about them.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${ELF}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/image_text.cmake)
image_text(text ${IMAGE})
foreach(loop fixed_loop table_loop copy_loop sieve_loop copy_until_loop copy_down_loop mask_loop middle_loop middle_entry scan_loop scan_entry back_loop back_entry index_loop index_entry chase_loop)
  if(NOT symbols MATCHES "([0-9a-fA-F]+) [a-zA-Z] ${loop}\n")
    message(FATAL_ERROR "no symbol ${loop} in ${ELF}")
  endif()
  string(FIND "${text}" "loop_test_${CMAKE_MATCH_1}:" at)
  if(loop STREQUAL "chase_loop")
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the list walk ${loop} has a loop test")
    endif()
  elseif(at EQUAL -1)
    message(FATAL_ERROR "no loop test for ${loop} (0x${CMAKE_MATCH_1})")
  endif()
endforeach()
# The float loop is entered in a mode known only at run time: its copies
# with direct accesses are those of the body's copies for each mode.
if(NOT symbols MATCHES "([0-9a-fA-F]+) [a-zA-Z] float_loop\n")
  message(FATAL_ERROR "no symbol float_loop in ${ELF}")
endif()
foreach(mode single double)
  string(FIND "${text}" "loop_test_${CMAKE_MATCH_1}_${mode}:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no loop test for float_loop (0x${CMAKE_MATCH_1}) in its ${mode} copy")
  endif()
endforeach()
# A table indexed by a byte: the table's base register joins the view base.
if(NOT text MATCHES "loop_at\\(loop_base_[0-9a-f_]+ \\+ r[0-9]+, r0\\)")
  message(FATAL_ERROR "no R0-indexed access from a view base plus its base register")
endif()
string(FIND "${text}" "loop_at(loop_base_" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no access goes straight to RAM in the translated loop_windows program")
endif()
# A jump to the copy of the block at `symbol` whose label ends in `copy`.
function(expect_copy symbol copy what)
  string(REGEX MATCH "([0-9a-fA-F]+) [a-zA-Z] ${symbol}\n" found "${symbols}")
  string(TOLOWER "${CMAKE_MATCH_1}" address)
  string(FIND "${text}" "goto block_${address}_${copy};" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no ${what} at ${symbol} (0x${address})")
  endif()
endfunction()
# Counted loops whose every access the test covers (a single block, and two
# blocks whose passes a DT counts, and a float loop in each mode, whose
# arithmetic stays in registers) also have a copy without event checks,
# which their test takes when all passes left end before the next event.
foreach(loop fixed_loop copy_loop)
  expect_copy(${loop} ram_sealed "sealed copy")
endforeach()
foreach(mode single double)
  expect_copy(float_loop ${mode}_ram_sealed "sealed copy in the ${mode} copy")
endforeach()
# A loop entered elsewhere than at its head goes through its own copy of
# the blocks before the head, so that the loop's copy has one way in.
foreach(entry middle_entry scan_entry back_entry)
  expect_copy(${entry} ram_peeled "peeled copy for the way into a loop")
endforeach()
