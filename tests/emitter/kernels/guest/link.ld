/* One image from 0x0C010000: code and constants, then data and the zeroed
 * area from the next 4 KB page, as a Linux link lays out writable data (a
 * user-mode emulator translates code afresh whenever its page is written).
 * The same addresses are main RAM on the console and an ordinary user
 * mapping under a Linux user-mode emulator. */
ENTRY(_start)

SECTIONS
{
  . = 0x0C010000;
  .text : {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : ALIGN(4) { *(.rodata .rodata.*) }
  .data : ALIGN(0x1000) { *(.data .data.*) *(.sdata .sdata.*) }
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
