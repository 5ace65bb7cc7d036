/* One image from 0x0C010000: code, constants, data, then the zeroed area.
 * The same addresses are main RAM on the console and an ordinary user
 * mapping under a Linux user-mode emulator. */
ENTRY(_start)

/* How many times the program runs its checks; a benchmark link sets more. */
PROVIDE(realcode_rounds = 1);

SECTIONS
{
  . = 0x0C010000;
  .text : {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : ALIGN(4) { *(.rodata .rodata.*) }
  .data : ALIGN(4) { *(.data .data.*) *(.sdata .sdata.*) }
  /* libgcc's position-independent helpers reach their tables through one
   * GOT whose base is the start of the section. */
  .got : ALIGN(4) { *(.got.plt) *(.igot.plt) *(.got) *(.igot) }
  .bss : ALIGN(16) {
    __bss_start = .;
    *(.sbss .sbss.*) *(.bss .bss.*) *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.eh_frame) *(.note .note.*) }
}
