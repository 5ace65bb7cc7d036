include_guard(GLOBAL)
# Building SH-4 guest programs with the Debian cross toolchain.
#
# korvo_add_guest_binary(<name>
#   SOURCES <file.s|file.S|file.c> ...
#   ADDRESS <link address, e.g. 0x8C010000>
#   [ENTRY <symbol>]            first symbol to run; default "start"
#   [C_FLAGS <flag> ...]        extra flags for .c and .S files
#   [ASM_FLAGS <flag> ...]      extra flags for .s files
#   [OUTPUT_DIR <dir>]          default: the current binary directory
#   [DEPENDS <file> ...])       files the sources include
#
# Assembles or compiles each source, links the objects at ADDRESS with a
# generated linker script (sections .text, .rodata, .data, .bss in that
# order, the entry's section first) and copies the result to a flat binary.
# Defines the custom target <name> and sets, in the caller's scope:
#   <name>_ELF, <name>_BIN   paths of the linked ELF file and the flat binary
#   <name>_FOUND             TRUE when the toolchain was found
# Without the toolchain nothing is built: <name>_FOUND is FALSE, the paths
# are empty and <name> is an empty target, so callers can skip cleanly.

find_program(KORVO_SH4_AS sh4-linux-gnu-as)
find_program(KORVO_SH4_GCC sh4-linux-gnu-gcc)
find_program(KORVO_SH4_LD sh4-linux-gnu-ld)
find_program(KORVO_SH4_OBJCOPY sh4-linux-gnu-objcopy)

function(korvo_add_guest_binary name)
  cmake_parse_arguments(G "" "ADDRESS;ENTRY;OUTPUT_DIR" "SOURCES;C_FLAGS;ASM_FLAGS;DEPENDS" ${ARGN})
  if(NOT G_SOURCES OR NOT G_ADDRESS)
    message(FATAL_ERROR "korvo_add_guest_binary(${name}): SOURCES and ADDRESS are required")
  endif()
  if(NOT G_ENTRY)
    set(G_ENTRY start)
  endif()
  if(NOT G_OUTPUT_DIR)
    set(G_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  set(needs_gcc FALSE)
  foreach(src ${G_SOURCES})
    if(src MATCHES "\\.(c|S)$")
      set(needs_gcc TRUE)
    endif()
  endforeach()
  if(NOT KORVO_SH4_AS OR NOT KORVO_SH4_LD OR NOT KORVO_SH4_OBJCOPY
     OR (needs_gcc AND NOT KORVO_SH4_GCC))
    message(STATUS "guest program ${name}: no SH-4 cross toolchain, not built")
    add_custom_target(${name})
    set(${name}_FOUND FALSE PARENT_SCOPE)
    set(${name}_ELF "" PARENT_SCOPE)
    set(${name}_BIN "" PARENT_SCOPE)
    return()
  endif()

  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.guest)
  file(MAKE_DIRECTORY ${work} ${G_OUTPUT_DIR})
  set(objects)
  foreach(src ${G_SOURCES})
    get_filename_component(src_path ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME)
    set(obj ${work}/${stem}.o)
    if(src MATCHES "\\.s$")
      # .include finds files beside the source.
      get_filename_component(src_dir ${src_path} DIRECTORY)
      set(cmd ${KORVO_SH4_AS} -little -I ${src_dir} ${G_ASM_FLAGS} -o ${obj} ${src_path})
    else()
      set(cmd ${KORVO_SH4_GCC} -ml -m4 -O2 -ffreestanding -fno-builtin -fno-pic
              -nostdlib ${G_C_FLAGS} -c -o ${obj} ${src_path})
    endif()
    add_custom_command(OUTPUT ${obj} COMMAND ${cmd} DEPENDS ${src_path} ${G_DEPENDS}
                       COMMENT "Building guest object ${stem}" VERBATIM)
    list(APPEND objects ${obj})
  endforeach()

  set(script ${work}/link.ld)
  file(CONFIGURE OUTPUT ${script} CONTENT [=[
ENTRY(@G_ENTRY@)
SECTIONS
{
  . = @G_ADDRESS@;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss : { *(.bss .bss.*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) }
}
]=] @ONLY)

  set(elf ${G_OUTPUT_DIR}/${name}.elf)
  set(bin ${G_OUTPUT_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${elf}
    COMMAND ${KORVO_SH4_LD} -EL -T ${script} -o ${elf} ${objects}
    DEPENDS ${objects} ${script}
    COMMENT "Linking guest program ${name} at ${G_ADDRESS}" VERBATIM)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${KORVO_SH4_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${elf}
    COMMENT "Flat binary of guest program ${name}" VERBATIM)
  add_custom_target(${name} DEPENDS ${bin})
  set(${name}_FOUND TRUE PARENT_SCOPE)
  set(${name}_ELF ${elf} PARENT_SCOPE)
  set(${name}_BIN ${bin} PARENT_SCOPE)
endfunction()
