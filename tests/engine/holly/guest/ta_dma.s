! Builds a small opaque TA list in RAM, sends it to the TA FIFO with a
! CH2-DMA, waits for the end-of-list and CH2-DMA interrupts, starts a render
! and waits for render done.
!
! TA list at 0x8C100000: a polygon header, three vertices, an end of list
! (five parameters, 160 bytes).
!
! Results block at 0x8C0F0000 (words):
!   +0x00 events logged                +0x04 phase: 1 list sent, 2 render
!                                            started, 3 render done
!   +0x08 TCNT0 at the start render    +0x0C TCNT0 in the render-done handler
!   +0x10 ISTNRM seen at render done   +0x14 Holly bits handled (mask)
!   +0x18 idle loop passes
!   +0x40 log: one word per Holly event handled, the bit number
!         (7 end of opaque list, 19 end of CH2-DMA, 0 render done)

        .text
        .global start
start:
        mov.l   L_stack, r15

        ! The interrupt handler goes to VBR+0x600.
        mov.l   L_irq_src, r1
        mov.l   L_irq_end, r2
        mov.l   L_irq_dst, r3
1:      mov.l   @r1+, r0
        mov.l   r0, @r3
        add     #4, r3
        cmp/hs  r2, r1
        bf      1b
        mov.l   L_vbr, r0
        ldc     r0, vbr

        ! TMU0 counts down from ~0 at 16 cycles a step, without interrupt.
        mov.l   L_tmu, r1
        mov     #-1, r0
        mov.l   r0, @(8, r1)
        mov.l   r0, @(12, r1)
        mov     #0, r0
        mov.w   r0, @(16, r1)
        mov     #1, r0
        mov.b   r0, @(4, r1)

        ! The list: the header from the table...
        mov.l   L_header, r1
        mov.l   L_list, r3
        mov     #8, r2
2:      mov.l   @r1+, r0
        mov.l   r0, @r3
        dt      r2
        bf/s    2b
        add     #4, r3
        ! ...three vertices: word 0 the vertex control word (end of strip on
        ! the last), word k = k << 8 | vertex number...
        mov     #0, r5
3:      mov     r5, r0
        cmp/eq  #2, r0
        bf      4f
        mov.l   L_vertex_last, r0
        bra     5f
        nop
4:      mov.l   L_vertex, r0
5:      mov.l   r0, @r3
        add     #4, r3
        mov     #1, r2
6:      mov     r2, r0
        shll8   r0
        or      r5, r0
        mov.l   r0, @r3
        add     #4, r3
        add     #1, r2
        mov     r2, r0
        cmp/eq  #8, r0
        bf      6b
        add     #1, r5
        mov     r5, r0
        cmp/eq  #3, r0
        bf      3b
        ! ...and the end of list, eight zero words.
        mov     #8, r2
        mov     #0, r0
7:      mov.l   r0, @r3
        dt      r2
        bf/s    7b
        add     #4, r3

        ! End of opaque list (bit 7), end of CH2-DMA (bit 19) and render
        ! done (bit 0) to level 6; unmask.
        mov.l   L_iml6nrm, r1
        mov.l   L_iml6_bits, r0
        mov.l   r0, @r1
        mov.l   L_sr_open, r0
        ldc     r0, sr

        ! A new frame: list initialisation.
        mov.l   L_list_init, r1
        mov.l   L_bit31, r0
        mov.l   r0, @r1

        ! Channel 2 gives the source and the permission.
        mov.l   L_dmaor, r1
        mov.l   L_dmaor_on, r0
        mov.l   r0, @r1
        mov.l   L_sar2, r1
        mov.l   L_list, r0
        mov.l   r0, @r1
        mov.l   L_dmatcr2, r1
        mov     #5, r0
        mov.l   r0, @r1
        mov.l   L_chcr2, r1
        mov.l   L_chcr2_value, r0
        mov.l   r0, @r1

        ! The CH2-DMA to the TA FIFO.
        mov.l   L_c2dstat, r1
        mov.l   L_ta_fifo, r0
        mov.l   r0, @r1
        mov.l   L_list_bytes, r0
        mov.l   r0, @(4, r1)
        mov     #1, r0
        mov.l   r0, @(8, r1)

        mov.l   L_results, r4
        mov     #1, r0
        mov.l   r0, @(4, r4)

        ! Wait for both ends.
        mov.l   L_both_ends, r5
8:      mov.l   @(0x14, r4), r0
        and     r5, r0
        cmp/eq  r5, r0
        bf      8b

        ! Start the render, noting TCNT0 just before.
        mov.l   L_tcnt0, r1
        mov.l   L_start_render, r2
        mov.l   @r1, r0
        mov.l   r0, @(8, r4)
        mov.l   r0, @r2
        mov     #2, r0
        mov.l   r0, @(4, r4)

        ! Wait for render done, then idle.
9:      mov.l   @(4, r4), r0
        cmp/eq  #3, r0
        bf      9b
10:     mov.l   @(0x18, r4), r0
        add     #1, r0
        mov.l   r0, @(0x18, r4)
        bra     10b
        nop

        .balign 4
L_stack:        .long 0x8C00F000
L_irq_src:      .long irq_entry
L_irq_end:      .long irq_end
L_irq_dst:      .long 0x8C000600
L_vbr:          .long 0x8C000000
L_tmu:          .long 0xFFD80000
L_tcnt0:        .long 0xFFD8000C
L_header:       .long header
L_list:         .long 0x8C100000
L_vertex:       .long 0xE0000000
L_vertex_last:  .long 0xF0000000
L_iml6nrm:      .long 0xA05F6930
L_iml6_bits:    .long 0x00080081
L_sr_open:      .long 0x40000000    ! MD, bank 0, BL clear, IMASK 0
L_list_init:    .long 0xA05F8144
L_bit31:        .long 0x80000000
L_dmaor:        .long 0xFFA00040
L_dmaor_on:     .long 0x00008201
L_sar2:         .long 0xFFA00020
L_dmatcr2:      .long 0xFFA00028
L_chcr2:        .long 0xFFA0002C
L_chcr2_value:  .long 0x000012C1    ! DE, source incrementing, 32-byte units, external request
L_c2dstat:      .long 0xA05F6800
L_ta_fifo:      .long 0x10000000
L_list_bytes:   .long 160
L_results:      .long 0x8C0F0000
L_both_ends:    .long 0x00080080
L_start_render: .long 0xA05F8014

        .balign 4
! An opaque polygon with packed colour and 32-byte vertices.
header: .long 0x80840012, 0x90800000, 0x20800440, 0x00000000
        .long 0x11111111, 0x22222222, 0x33333333, 0x44444444

! Runs at VBR+0x600 with bank 1: handles and acknowledges the three Holly
! events, in bit order 7, 19, 0, and logs each. Uses R0-R7 only.
        .macro  log_event bit
        mov.l   @r4, r0
        mov     r0, r1
        shll2   r1
        add     r4, r1
        add     #0x40, r1
        mov     #\bit, r7
        mov.l   r7, @r1
        add     #1, r0
        mov.l   r0, @r4
        .endm

        .macro  mark_handled
        mov.l   @(0x14, r4), r0
        or      r1, r0
        mov.l   r0, @(0x14, r4)
        .endm

irq_entry:
        mov.l   I_tcnt0, r1
        mov.l   @r1, r6
        mov.l   I_results, r4
        mov.l   I_istnrm, r2
        mov.l   @r2, r3

        mov.l   I_bit7, r1
        tst     r1, r3
        bt      11f
        mov.l   r1, @r2
        mark_handled
        log_event 7
11:     mov.l   I_bit19, r1
        tst     r1, r3
        bt      12f
        mov.l   r1, @r2
        mark_handled
        log_event 19
12:     mov     #1, r1
        tst     r1, r3
        bt      13f
        mov     #7, r0
        mov.l   r0, @r2             ! render done: acknowledge bits 0-2
        mark_handled
        mov.l   r3, @(0x10, r4)
        mov.l   r6, @(0x0C, r4)
        mov     #3, r0
        mov.l   r0, @(4, r4)
        log_event 0
13:     rte
        nop
        .balign 4
I_tcnt0:        .long 0xFFD8000C
I_results:      .long 0x8C0F0000
I_istnrm:       .long 0xA05F6900
I_bit7:         .long 0x00000080
I_bit19:        .long 0x00080000
irq_end:
