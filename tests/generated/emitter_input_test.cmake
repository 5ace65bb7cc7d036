# Runs korvo_emitter on inputs it cannot use and checks that each one ends
# with a message naming the file and the problem, and writes nothing.
# Arguments: EMITTER, DIR (this folder's bad_input), OUT (scratch folder).

set(cases
  "absent.toml|korvo_emitter: cannot open @DIR@/absent.toml"
  "syntax_error.toml|korvo_emitter: @DIR@/syntax_error.toml: TOML parse error: "
  "missing_id.toml|korvo_emitter: @DIR@/missing_id.toml: game.id is required"
  "absent_binary.toml|korvo_emitter: cannot read boot binary @DIR@/absent.bin"
  "empty_binary.toml|korvo_emitter: boot binary @DIR@/empty.bin is empty"
  "entry_outside.toml|korvo_emitter: binary.entry 0x8c020000 lies outside the boot binary @DIR@/tiny.bin (0x0c010000..0x0c010008)"
  "not_in_ram.toml|korvo_emitter: binary.link_address 0x80010000 is not in main RAM"
  "relocation_outside.toml|korvo_emitter: relocations: source 0x8c010004 size 0x00000040 lies outside the boot binary @DIR@/tiny.bin"
  "relocation_wraps.toml|korvo_emitter: relocations: source 0x8c010002 size 0xfffffffe lies outside the boot binary @DIR@/tiny.bin"
  "absent_symbols.toml|korvo_emitter: cannot open symbols file @DIR@/absent.sym"
  "bad_symbols.toml|korvo_emitter: @DIR@/bad.sym:1: expected an address and a name"
  "bad_hook.toml|korvo_emitter: @DIR@/bad_hook.toml: hooks: not a name at 0x8c010000 is not a function name"
)
file(REMOVE_RECURSE ${OUT})
set(failures 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} config)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 expected)
  string(REPLACE "@DIR@" "${DIR}" expected "${expected}")
  execute_process(COMMAND ${EMITTER} --config ${DIR}/${config} --out ${OUT}/${config}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "${expected}" at)
  if(status EQUAL 0 OR NOT at EQUAL 0)
    message(SEND_ERROR "${config}: exit ${status}, expected \"${expected}\", got \"${err}\"")
    math(EXPR failures "${failures} + 1")
  elseif(EXISTS ${OUT}/${config})
    message(SEND_ERROR "${config}: wrote output although it failed")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Words that are not instructions translate into a function that throws;
# a hooked function's entry calls its patch.
execute_process(COMMAND ${EMITTER} --config ${DIR}/data_as_code.toml --out ${OUT}/data --parts 1
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(SEND_ERROR "data_as_code.toml: exit ${status}: ${err}")
  math(EXPR failures "${failures} + 1")
else()
  file(READ ${OUT}/data/part_000.cpp text)
  if(NOT text MATCHES "throw_unimplemented\\(ctx, 0xffff, 0x0c010000u\\);")
    message(SEND_ERROR "data_as_code.toml: no throw for the word at the entry")
    math(EXPR failures "${failures} + 1")
  endif()
  # The hooked function's entry runs the port patch after the body.
  if(NOT text MATCHES "fn_0c010000_body\\(ctx, mem, 0\\);\n    vantrel::frontend::widescreen_factor_patch\\(ctx, mem\\);")
    message(SEND_ERROR "data_as_code.toml: the entry does not run the hooked patch")
    math(EXPR failures "${failures} + 1")
  endif()
endif()
# Text symbols become functions; an excluded address does not.
execute_process(COMMAND ${EMITTER} --config ${DIR}/symbols.toml --out ${OUT}/symbols --parts 1
                RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ ${OUT}/symbols/decls.h text)
if(NOT status EQUAL 0 OR NOT text MATCHES "fn_0c010004\\(" OR text MATCHES "fn_0c010006\\("
   OR text MATCHES "fn_0c010002\\(")
  message(SEND_ERROR "symbols.toml: exit ${status} ${err}, declarations:\n${text}")
  math(EXPR failures "${failures} + 1")
endif()

if(failures)
  message(FATAL_ERROR "${failures} cases failed")
endif()
