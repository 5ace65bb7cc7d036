include_guard(GLOBAL)
# Translating a guest image at build time.
#
# korvo_translate_image(<target>
#   CONFIG <game.toml>
#   [BINARY <boot binary>]   in place of the configuration's binary.path
#   [PARTS <n>]              source files the functions are spread over (default 8)
#   [DEPENDS <file|target> ...])
#
# Runs korvo_emitter on the configuration and compiles what it writes into
# the object library <target>: an executable that links it links one
# translated image, whose tables register themselves before main.

function(korvo_translate_image target)
  cmake_parse_arguments(T "" "CONFIG;BINARY;PARTS" "DEPENDS" ${ARGN})
  if(NOT T_CONFIG)
    message(FATAL_ERROR "korvo_translate_image(${target}): CONFIG is required")
  endif()
  if(NOT T_PARTS)
    set(T_PARTS 8)
  endif()
  get_filename_component(config ${T_CONFIG} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.image)
  set(sources ${out}/table.cpp)
  math(EXPR last "${T_PARTS} - 1")
  foreach(i RANGE ${last})
    string(LENGTH "${i}" digits)
    set(name "${i}")
    while(digits LESS 3)
      string(PREPEND name "0")
      math(EXPR digits "${digits} + 1")
    endwhile()
    list(APPEND sources ${out}/part_${name}.cpp)
  endforeach()

  set(args --config ${config} --out ${out} --parts ${T_PARTS})
  set(deps korvo_emitter ${config} ${T_DEPENDS})
  if(T_BINARY)
    list(APPEND args --binary ${T_BINARY})
    list(APPEND deps ${T_BINARY})
  endif()
  # The emitter rewrites only files whose text changed; the stamp records
  # that it ran.
  add_custom_command(
    OUTPUT ${out}/emitted.stamp
    BYPRODUCTS ${sources} ${out}/decls.h
    COMMAND korvo_emitter ${args}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/emitted.stamp
    DEPENDS ${deps}
    COMMENT "Translating ${T_CONFIG}"
    VERBATIM)
  add_custom_target(${target}_sources DEPENDS ${out}/emitted.stamp)

  add_library(${target} OBJECT ${sources})
  add_dependencies(${target} ${target}_sources)
  target_include_directories(${target} PRIVATE ${out})
  target_link_libraries(${target} PUBLIC korvo_generated_runtime korvo_port_patches korvo_engine)
  # Generated sources are large and their labels and locals follow a fixed
  # pattern; keep them warning-free without slowing the build down.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-var-tracking-assignments>)
  # Guest floating point runs in the rounding mode FPSCR.RM selects (set in
  # the host by write_fpscr): the compiler must not fold it away. Debug
  # information of generated code costs a third of its build time and names
  # nothing the symbols and the fn_ comments do not.
  target_compile_options(${target} PRIVATE -frounding-math -g0)
  # GCC's straight-line vectoriser packs guest registers, which live in
  # scalar locals, into vector registers inside hot loops and back again.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-tree-slp-vectorize>)
endfunction()
