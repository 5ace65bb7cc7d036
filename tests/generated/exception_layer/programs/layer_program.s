! A program around the exception layer and the TA DMA driver: the start-up
! caller with its data words, the Holly interrupt routine that ends each
! CH2-DMA, handlers for the tests and a run that feeds the tile
! accelerator through both rings. Linked at 0x0C1C0000, loaded at
! 0x8C1C0000; the tests call the routines at the addresses given here.

        .equ    BASE, 0x0C1C0000
        .section .text.start,"ax"
        .global start
! Installs the layer with the mode and stack-top words and puts the Holly
! interrupt routine in the slot of INTEVT 0x320.
start:
        sts.l   pr,@-r15
        mov.l   st_mode_word,r0
        mov.l   @r0,r4
        mov.l   st_stack_word,r0
        mov.l   @r0,r5
        mov.l   st_install,r0
        jsr     @r0
        nop
        mov.l   st_empty,r0
        jsr     @r0
        nop
        stc     vbr,r1
        mov.w   st_slot_320,r0
        mov.l   st_holly,r2
        mov.l   r2,@(r0,r1)
        lds.l   @r15+,pr
        rts
        nop
        .align  2
st_mode_word:   .long 0x8C1D3E78
st_stack_word:  .long 0x8C1D4A3C
st_install:     .long 0x8C1CB9A4
st_empty:       .long 0x8C1CBF50
st_holly:       .long 0x8C1C0200
st_slot_320:    .word 0x0224

! Fills the tile accelerator through the driver: nine submissions to ring 0
! (the ninth finds it full), one without length and three to ring 1, with
! interrupts masked; the end interrupts then drain the queue; then four
! more through ring 0, drained the same way.
        .org    0x0C1C0100 - BASE
        .global feed_ta
feed_ta:
        sts.l   pr,@-r15
        mov.l   r8,@-r15
        mov.l   r9,@-r15
        mov.l   r10,@-r15
        mov.l   r11,@-r15
        mov.l   ft_init,r0
        jsr     @r0
        nop
        mov.l   ft_iml6nrm,r1
        mov.l   ft_ch2_end,r0
        mov.l   r0,@r1          ! CH2-DMA end at level 6
        mov.l   ft_results,r11
        mov     #0,r8
        mov     #9,r10
        bsr     submit_chunks
        mov     #0,r9
        mov.l   ft_fifo,r4
        mov.l   ft_chunks,r5
        mov     #0,r6
        mov     #0,r7
        mov.l   ft_out,r0
        mov.l   r0,@-r15
        mov.l   ft_submit,r0
        jsr     @r0
        nop
        add     #4,r15
        mov.l   r0,@r11
        add     #4,r11
        mov     #9,r8
        mov     #3,r10
        bsr     submit_chunks
        mov     #8,r9           ! ring 1
        bsr     drain
        nop
        mov     #12,r8
        mov     #4,r10
        bsr     submit_chunks
        mov     #0x14,r9        ! cycle steal, source increment
        bsr     drain
        nop
        mov.l   @r15+,r11
        mov.l   @r15+,r10
        mov.l   @r15+,r9
        mov.l   @r15+,r8
        lds.l   @r15+,pr
        rts
        nop

! Lets the end interrupts in until the last ticket has finished. They come
! at the loop's back-edge, the first point where the time is checked.
drain:
        sts.l   pr,@-r15
        stc     sr,r0
        mov.l   ft_imask_clear,r1
        and     r1,r0
        ldc     r0,sr
        mov     #2,r1
dr_settle:
        dt      r1
        bf      dr_settle
        bsr     wait_idle
        nop
        stc     sr,r0
        or      #0xF0,r0
        ldc     r0,sr
        lds.l   @r15+,pr
        rts
        nop

! R8 first chunk, R10 count, R9 flags, R11 where the answers go.
submit_chunks:
        sts.l   pr,@-r15
sc_next:
        mov.l   ft_fifo,r4
        mov     r8,r5
        shll2   r5
        shll2   r5
        shll    r5
        mov.l   ft_chunks,r0
        add     r0,r5
        mov     #32,r6
        mov     r9,r7
        mov.l   ft_out,r0
        mov.l   r0,@-r15
        mov.l   ft_submit,r0
        jsr     @r0
        nop
        add     #4,r15
        mov.l   r0,@r11
        add     #4,r11
        add     #1,r8
        dt      r10
        bf      sc_next
        lds.l   @r15+,pr
        rts
        nop

! Until the last ticket handed out has finished.
wait_idle:
        sts.l   pr,@-r15
wi_again:
        mov.l   ft_tickets,r1
        mov.l   @r1,r4
        add     #-1,r4
        mov.l   ft_ticket,r0
        jsr     @r0
        nop
        cmp/eq  #1,r0
        bf      wi_again
        lds.l   @r15+,pr
        rts
        nop
        .align  2
ft_init:        .long 0x8C1C2CA0
ft_submit:      .long 0x8C1C2DC0
ft_ticket:      .long 0x8C1C3118
ft_iml6nrm:     .long 0xA05F6930
ft_ch2_end:     .long 0x00080000
ft_results:     .long 0x8C1C2000
ft_fifo:        .long 0x10000000
ft_chunks:      .long 0x8C1C1000
ft_out:         .long 0x8C1C2070
ft_tickets:     .long 0x8C3A4040
ft_imask_clear: .long 0xFFFFFF0F

! The Holly interrupt routine (slot of INTEVT 0x320): on a CH2-DMA end it
! stops the channel, acknowledges the end and starts the next transfer.
        .org    0x0C1C0200 - BASE
        .global holly_interrupt
holly_interrupt:
        sts.l   pr,@-r15
        mov.l   hi_istnrm,r1
        mov.l   @r1,r0
        mov.l   hi_ch2_end,r2
        tst     r2,r0
        bt      hi_done
        mov.l   hi_chcr2,r3
        mov.l   @r3,r0
        mov     #-4,r2
        and     r2,r0
        mov.l   r0,@r3          ! TE and DE off
        mov.l   hi_ch2_end,r2
        mov.l   r2,@r1
        mov.l   hi_end,r0
        jsr     @r0
        nop
        mov.l   hi_counts,r1
        mov.l   @r1,r2
        add     #1,r2
        mov.l   r2,@r1          ! end routine calls
        mov.l   @(4,r1),r2
        add     r0,r2
        mov.l   r2,@(4,r1)      ! transfers it started
hi_done:
        lds.l   @r15+,pr
        rts
        nop
        .align  2
hi_istnrm:      .long 0xA05F6900
hi_ch2_end:     .long 0x00080000
hi_chcr2:       .long 0xFFA0002C
hi_end:         .long 0x8C1C2FE0
hi_counts:      .long 0x8C1C2050

! Writes what a handler is given to the record at 0x8C1C2080: R0-R4, R14,
! R15, SR, FPSCR, FPUL, PR (in its 29-bit form, which the translated and
! the interpreted code share) and the nesting counter.
        .org    0x0C1C0300 - BASE
        .global record_handler
record_handler:
        mov.l   rh_record,r5
        mov.l   r0,@r5
        mov.l   r1,@(4,r5)
        mov.l   r2,@(8,r5)
        mov.l   r3,@(12,r5)
        mov.l   r4,@(16,r5)
        mov.l   r14,@(20,r5)
        mov.l   r15,@(24,r5)
        stc     sr,r0
        mov.l   r0,@(28,r5)
        sts     fpscr,r0
        mov.l   r0,@(32,r5)
        sts     fpul,r0
        mov.l   r0,@(36,r5)
        sts     pr,r0
        shll2   r0
        shll    r0
        shlr2   r0
        shlr    r0
        mov.l   r0,@(40,r5)
        mov.l   rh_nesting,r0
        mov.l   @r0,r0
        rts
        mov.l   r0,@(44,r5)
        .align  2
rh_record:      .long 0x8C1C2080
rh_nesting:     .long 0x8C1CBE84

! A handler that takes a TRAPA (handled by nested_inner) and logs the
! nesting counter and R15 before, inside and after it at 0x8C1C20C0.
        .org    0x0C1C0380 - BASE
        .global nested_outer
nested_outer:
        sts.l   pr,@-r15
        mov.l   no_log,r5
        mov.l   no_nesting,r1
        mov.l   @r1,r0
        mov.l   r0,@r5
        mov.l   r15,@(12,r5)
        trapa   #5
        mov.l   no_log,r5
        mov.l   no_nesting,r1
        mov.l   @r1,r0
        mov.l   r0,@(8,r5)
        lds.l   @r15+,pr
        rts
        nop
        .org    0x0C1C03C0 - BASE
        .global nested_inner
nested_inner:
        mov.l   no_log,r5
        mov.l   no_nesting,r1
        mov.l   @r1,r0
        mov.l   r15,@(16,r5)
        rts
        mov.l   r0,@(4,r5)
        .align  2
no_log:         .long 0x8C1C20C0
no_nesting:     .long 0x8C1CBE84

! Sixteen 32-byte chunks for the tile accelerator: word i of chunk k is
! 0x20000000 + 0x100 * k + i.
        .org    0x0C1C1000 - BASE
        .set    chunk, 0
        .rept   16
        .set    word, 0
        .rept   8
        .long   0x20000000 + 0x100 * chunk + word
        .set    word, word + 1
        .endr
        .set    chunk, chunk + 1
        .endr

! Answers and counts the tests read.
        .org    0x0C1C2000 - BASE
        .fill   0x100, 1, 0

        .include "ta_dma.s"
        .include "exception_layer.s"

! The start-up routine's data words.
        .org    0x0C1D3E78 - BASE
mode_word:      .long 0x80000000
        .org    0x0C1D4A3C - BASE
exception_stack_top: .long 0x8C1F0000
