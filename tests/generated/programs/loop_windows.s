! Loops whose accesses one test where the loop is entered can cover:
! through a base no block of the loop writes (`fixed_sum`, two blocks;
! `middle_sum`, entered in its middle), a table indexed by a byte
! (`table_sum`) or by a value masked by an invariant (`mask_walk`),
! pointers moved each iteration of a loop counted by DT (`table_sum`,
! `copy_words`, `sum_down`) or by the pointer's compare with its end
! (`copy_until`, `copy_down`), a pointer the exit compare keeps at or
! below a limit (`sieve_fill`), a pointer moved in one block of a loop
! whose passes another block counts (`scan_count`, `scan_back`), an index
! that each pass loads and narrows before the next uses it (`index_walk`),
! floats moved by FMOV in a mode loaded at run time (`float_sum`); and a
! list walk whose base a load writes
! (`chase`), which must stay ordinary. Each runs from the `cases` table
! with its bases in RAM, across the end of a 16 MB view of RAM, below RAM,
! at the timer's registers or in the store queues; `main` then runs the
! loop of `sum_down` under timer 0, with a DT count of zero and a huge one
! that the interrupt handler cuts short, and with a count whose loop the
! interrupts only pass through. Each result lands in `results`; R0 returns
! the number of cases run.

        .section .text.start,"ax"
        .global start
start:
        bra     main
        nop

        .include "interrupt_stub.inc"

        .org    0xA0
main:
        sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov.l   r13,@-r15
        mov.l   r12,@-r15
        mov.l   results_addr,r14
        mov.l   cases_addr,r12
        mov     #0,r13
        ! A marker at the top of RAM, where a read below RAM would land
        ! if it wrongly went to RAM.
        mov.l   ram_top,r1
        mov.l   marker,r0
        mov.l   r0,@r1
1:      mov.l   @r12+,r1
        tst     r1,r1
        bt      2f
        mov.l   @r12+,r4
        mov.l   @r12+,r5
        mov.l   @r12+,r6
        jsr     @r1
        mov.l   @r12+,r7
        mov.l   r0,@r14
        add     #4,r14
        bra     1b
        add     #1,r13

! Sums the words below R4 while R8 counts down, then stores the sum, the
! pointer and the count left. In `main` itself, not called: translated code
! would also check for events at the callee's start, the interpreter not.
        .macro  sum_down
        mov     #0,r0
3:      add     #-4,r4
        mov.l   @r4,r1
        dt      r8
        bf/s    3b
        add     r1,r0
        mov.l   r0,@r14
        mov.l   r4,@(4,r14)
        mov.l   r8,@(8,r14)
        add     #12,r14
        .endm

! Waits until the handler has counted one more interrupt.
        .macro  wait_interrupt
        mov.l   @(4,r11),r9
12:     mov.l   @(4,r11),r0
        cmp/eq  r0,r9
        bt      12b
        .endm

2:      install_interrupt_stub
        ! Timer 0 underflows every 40 counts (640 cycles), interrupt on,
        ! as start_timer0 does, but started by the first instruction of a
        ! block: translated code gives a device the cycles at the block's
        ! start, so the interrupts land where the interpreter takes them.
        mov.l   sr_open,r0
        ldc     r0,sr
        mov.l   tmu_base,r1
        mov     #0,r0
        mov.b   r0,@(4,r1)      ! TSTR: stop
        mov     #40,r0
        mov.l   r0,@(8,r1)      ! TCOR0
        mov.l   r0,@(12,r1)     ! TCNT0
        mov     #0x20,r0
        mov.w   r0,@(16,r1)     ! TCR0: underflow interrupt on
        mov.l   ipra,r2
        mov.l   ipra_value,r0
        mov.w   r0,@r2          ! TMU0 at level 15
        bra     11f
        mov     #1,r0
11:     mov.b   r0,@(4,r1)      ! TSTR: start
        mov.l   cut_addr,r11
        ! A count of zero (2^32 iterations) and a huge one, each started
        ! just after an interrupt, from just above RAM's start down below
        ! it: a test that took the count for a small one would let the
        ! copy read the top of RAM. The handler sets the count to 1 while
        ! `cut` is set.
        mov     #1,r0
        mov.l   r0,@r11
        wait_interrupt
        mov     #0,r8
        mov.l   low_ram,r4
        sum_down
        wait_interrupt
        mov.l   huge,r8
        mov.l   low_ram,r4
        sum_down
        ! A count the interrupts only pass through, in RAM.
        mov     #0,r0
        mov.l   r0,@r11
        mov.w   passes,r8
        mov.l   high_data,r4
        sum_down
        mov.l   tmu_base,r1
        mov     #0,r0
        mov.b   r0,@(4,r1)      ! TSTR: stop
        mov.l   sr_closed,r0
        ldc     r0,sr

        mov     r13,r0
        mov.l   @r15+,r12
        mov.l   @r15+,r13
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop

passes:  .short  500
        .align  2
results_addr:    .long results
cases_addr:      .long cases
ram_top:         .long 0x8CFFFFFC
marker:          .long 0x5A5A0001
cut_addr:        .long cut
low_ram:         .long 0x8C000020
huge:            .long 0x7FFFFFFF
high_data:       .long words + 0x800
stub_addr:       .long stub_interrupt
vector_600:      .long 0x8C000600
event_word_addr: .long event_word
handler_addr:    .long interrupt_handler
vbr_value:       .long 0x8C000000
tmu_base:        .long 0xFFD80000
ipra:            .long 0xFFD00004
ipra_value:      .long 0xF000
sr_open:         .long 0x40000000
sr_closed:       .long 0x400000F0

! Runs in bank 1 after the stub; R15 holds the stub's saved R1. Counts the
! interrupts and, while `cut` is set, ends the loop after one iteration
! more (R8 is not banked).
interrupt_handler:
        mov.l   h_tmu_base,r2
        mov     #0x20,r0
        mov.w   r0,@(16,r2)     ! TCR0: flag off, interrupt still on
        mov.l   h_cut,r2
        mov.l   @(4,r2),r0
        add     #1,r0
        mov.l   r0,@(4,r2)
        mov.l   @r2,r0
        tst     r0,r0
        bt      4f
        mov     #1,r8
4:      mov.l   @r15+,r1
        rte
        nop
        .align  2
h_tmu_base: .long 0xFFD80000
h_cut:      .long cut

! Two reads and a store through R4, which no block of the loop writes;
! R5 counts. The branch inside makes the loop two blocks.
fixed_sum:
        mov     #0,r0
fixed_loop:
        mov.l   @(4,r4),r1
        add     r1,r0
        mov.l   @(8,r4),r1
        tst     #1,r0
        bt      6f
        add     r1,r0
6:      mov.l   r0,@(12,r4)
        dt      r5
        bf      fixed_loop
        rts
        nop

! The sum of the table's words (R6) indexed by R5 bytes from R4.
table_sum:
        mov     #0,r2
table_loop:
        mov.b   @r4+,r0
        dt      r5
        extu.b  r0,r0
        shll2   r0
        mov.l   @(r0,r6),r1
        bf/s    table_loop
        add     r1,r2
        rts
        mov     r2,r0

! Copies R6 words from R4 up to below R5 down, each plus its own top byte
! read again through a register derived from R4.
copy_words:
copy_loop:
        mov.l   @r4+,r1
        mov     r4,r0
        add     #-8,r0
        mov.b   @(7,r0),r0
        add     r0,r1
        mov.l   r1,@-r5
        dt      r6
        bf      copy_loop
        rts
        mov     r1,r0

! Sets the bytes at R4 + R7 to 0xFF, R7 stepping by R5 while at most R6.
sieve_fill:
        mov     #-1,r3
sieve_loop:
        mov     r4,r2
        add     r7,r2
        add     r5,r7
        cmp/hi  r6,r7
        bf/s    sieve_loop
        mov.b   r3,@r2
        rts
        mov     r7,r0

! Copies words from R4 to R5 on until R5 reaches R6: CMP/EQ ends the loop.
copy_until:
copy_until_loop:
        mov.l   @r4+,r1
        mov.l   r1,@r5
        add     #4,r5
        cmp/eq  r6,r5
        bf      copy_until_loop
        rts
        mov     r5,r0

! The same downwards, below R5 until R5 reaches R6.
copy_down:
copy_down_loop:
        mov.l   @r4+,r1
        mov.l   r1,@-r5
        cmp/eq  r6,r5
        bf      copy_down_loop
        rts
        mov     r5,r0

! Sums the words at R4 + 4 and R4 + 8 over R5 iterations of a loop that is
! entered in its middle.
middle_sum:
        mov     #0,r0
        bra     middle_entry
        mov.l   @(4,r4),r1
middle_loop:
        mov.l   @(8,r4),r1
        add     r1,r0
        mov.l   @(4,r4),r1
middle_entry:
        add     r1,r0
        dt      r5
        bf      middle_loop
        rts
        nop

! Sums R5 words from R4 on as floats in the FPSCR mode R6 gives (single or
! double precision, or pairs; denormals as zero), returning FR0 and
! restoring the default mode. The mode is not known where the loop is entered, so the loop runs
! in the body's copy for the mode loaded, or, with pairs, in its ordinary
! code.
float_sum:
        lds     r6,fpscr
        fldi0   fr0
        fldi0   fr1
float_loop:
        fmov.s  @r4+,fr2
        dt      r5
        bf/s    float_loop
        fadd    fr2,fr0
        flds    fr0,fpul
        sts     fpul,r0
        mov     #0,r1
        rts
        lds     r1,fpscr

! Counts the non-zero bytes among the R5 at R4 in a loop of three blocks,
! entered at its second: the first counts the passes down by DT, the
! second moves the pointer, the third counts.
scan_count:
        mov     #0,r0
        bra     scan_entry
        nop
scan_loop:
        dt      r5
        bt      scan_done
scan_entry:
        mov.b   @r4+,r1
        tst     r1,r1
        bt      scan_loop
        bra     scan_loop
        add     #1,r0
scan_done:
        rts
        nop

! Counts the non-zero bytes among the R5 from R4 down, in a loop whose
! first block moves the pointer and counts the passes and which is entered
! at its second: a test there takes the pointer back to where the first
! block found it.
scan_back:
        mov     #0,r0
        bra     back_entry
        nop
back_loop:
        add     #-1,r4
        dt      r5
        bt      back_done
back_entry:
        mov.b   @r4,r1
        tst     r1,r1
        bt      back_loop
        bra     back_loop
        add     #1,r0
back_done:
        rts
        nop

! Follows R6 links through the halfword table at R4 from index R7, summing
! the two bytes at R5 that each index names: the index is loaded in one block
! and used in the next, so only its range (EXTU.W) covers the byte loads,
! and the test where the loop is entered checks that R7 starts in it.
index_walk:
        mov     #0,r2
        bra     index_entry
        nop
index_loop:
        add     r7,r7
        mov     r7,r0
        mov.w   @(r0,r4),r7
        extu.w  r7,r7
index_entry:
        mov     r7,r0
        mov.b   @(r0,r5),r1
        add     r1,r2
        add     #1,r0
        mov.b   @(r0,r5),r1
        add     r1,r2
        dt      r6
        bf      index_loop
        rts
        mov     r2,r0

! Follows R6 links through the halfword table at R4, each index masked by
! R5 first.
mask_walk:
        mov     #0,r1
mask_loop:
        and     r5,r1
        mov     r1,r0
        add     r0,r0
        mov.w   @(r0,r4),r1
        dt      r6
        bf      mask_loop
        rts
        mov     r1,r0

! Follows R5 links from R4, summing the word after each link.
chase:
        mov     #0,r2
chase_loop:
        mov.l   @(4,r4),r0
        add     r0,r2
        mov.l   @r4,r4
        dt      r5
        bf      chase_loop
        rts
        mov     r2,r0

        .align  2
! Function, R4, R5, R6, R7 of each case.
cases:
        .long   fixed_sum, words, 3, 0, 0
        .long   fixed_sum, 0x8CFFFFF8, 2, 0, 0          ! the span crosses into the next view
        .long   fixed_sum, 0x8BFFFFF8, 2, 0, 0          ! starts below RAM
        .long   table_sum, bytes, 16, words, 0
        .long   table_sum, ones, 8, 0xFFD80008, 0       ! the table at the timer's constant and counter
        .long   table_sum, bytes, 16, 0x8CFFFF00, 0     ! the table's span crosses the end of the view
        .long   copy_words, words, buffer + 16, 4, 0
        .long   copy_words, words, 0xE0000040, 4, 0     ! into the store queues
        .long   copy_words, 0x8CFFFFF8, buffer + 32, 4, 0
        .long   copy_words, words, buffer + 128 + 0x20000000, 4, 0  ! the copy lands in another view
        .long   sieve_fill, buffer, 3, 60, 5
        .long   sieve_fill, buffer + 64, 7, 60, 61      ! starts past the limit
        .long   sieve_fill, 0x8C000010, 7, 60, -0x100   ! starts past the limit, below RAM
        .long   sieve_fill, 0x8CFFFFF0, 8, 24, 0        ! the span crosses the end of the view
        .long   chase, links, 5, 0, 0
        .long   copy_until, words, buffer + 64, buffer + 80, 0
        .long   copy_until, words, buffer + 64, buffer + 68, 0      ! one iteration
        .long   copy_until, words, 0x8CFFFFF8, 0x8D000008, 0        ! across the end of the view
        .long   copy_until, words, 0xE0000000, 0xE0000010, 0        ! into the store queues
        .long   copy_down, words, buffer + 96, buffer + 80, 0
        .long   copy_down, words, 0x8C000008, 0x8BFFFFFC, 0         ! the last word below RAM
        .long   mask_walk, halves, 15, 9, 0
        .long   mask_walk, 0x8CFFFFF0, 31, 4, 0                     ! the span crosses the end of the view
        .long   mask_walk, 0x8BFFFFF0, 15, 4, 0                     ! starts below RAM
        .long   middle_sum, words, 5, 0, 0
        .long   middle_sum, 0xFFD80004, 3, 0, 0                     ! at the timer's constant and counter
        .long   scan_count, ones, 8, 0, 0
        .long   scan_count, 0x8CFFFFF8, 12, 0, 0                    ! across the end of the view
        .long   scan_count, 0x8BFFFFFC, 8, 0, 0                     ! starts below RAM
        .long   scan_count, 0xFFD80008, 4, 0, 0                     ! at the timer's constant and counter
        .long   scan_back, ones + 7, 8, 0, 0
        .long   scan_back, 0x8D000000, 4, 0, 0                      ! starts just past the end of the view
        .long   index_walk, halves, bytes, 20, 3
        .long   index_walk, halves, 0x8CFEFFFF, 20, 3               ! the bytes' span ends where the view does
        .long   index_walk, halves, 0x8CFEFFFF, 4, 0x10003          ! starts past the range: across the view's end
        .long   float_sum, words, 4, 0x00040000, 0                  ! single precision, denormals as zero
        .long   float_sum, words, 4, 0x000C0000, 0                  ! double precision
        .long   float_sum, words, 4, 0x00140000, 0                  ! pairs: the ordinary code
        .long   float_sum, 0x8CFFFFF8, 4, 0x00040000, 0             ! the span crosses the end of the view
        .long   float_sum, 0x8BFFFFF8, 2, 0x00040000, 0             ! starts below RAM
        .long   float_sum, 0xFFD80008, 2, 0x000C0000, 0             ! at the timer's constant and counter
        .long   0

bytes:
        .byte   1, 9, 3, 60, 17, 2, 33, 5, 8, 13, 21, 34, 55, 0, 44, 7
ones:
        .byte   0, 1, 1, 0, 1, 0, 0, 1
        .align  1
halves:
        .short  5, 0x13, 2, 0x7, 11, 0x21, 14, 3, 1, 0x19, 8, 12, 0x1F, 6, 9, 4
        .align  2
links:
        .long   links + 8, 100
        .long   links + 16, 200
        .long   links, 300

        .section .bss
        .align  2
results:    .space 4 * 56
cut:        .space 8
event_word: .space 4
buffer:     .space 128
        .section .data
        .align  2
words:
        .rept   1024
        .long   0x01010101 + . - words
        .endr
