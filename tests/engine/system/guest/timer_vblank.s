! Counts timer-unit and vertical-blank interrupts while it loops.
!
! Installs a TRAPA handler at VBR+0x100 and an interrupt handler at
! VBR+0x600, raises TRAPA #0x23 once, starts TMU channel 0 with its underflow
! interrupt (constant and control word from the parameter block), routes
! Holly's vertical blank in and out to level 6, unmasks and loops forever.
!
! Results block at 0x8C0F0000 (words):
!   +0x00 TMU0 underflow interrupts    +0x04 vertical-blank-in interrupts
!   +0x08 vertical-blank-out ints      +0x0C main loop passes
!   +0x10 TRA seen by the trap handler +0x14 EXPEVT seen
!   +0x18 traps taken                  +0x1C interrupts logged
!   +0x20 parameter: TMU0 constant     +0x24 parameter: TCR0 (TPSC | UNIE)
!   +0x40 log: one word per interrupt, 1 = TMU0, 3 = vblank in, 4 = vblank out
!         (128 entries, then it wraps)

        .text
        .global start
start:
        mov.l   L_stack, r15

        ! Copy the two handlers to their vectors.
        mov.l   L_trap_src, r1
        mov.l   L_trap_end, r2
        mov.l   L_trap_dst, r3
1:      mov.l   @r1+, r0
        mov.l   r0, @r3
        add     #4, r3
        cmp/hs  r2, r1
        bf      1b
        mov.l   L_irq_src, r1
        mov.l   L_irq_end, r2
        mov.l   L_irq_dst, r3
2:      mov.l   @r1+, r0
        mov.l   r0, @r3
        add     #4, r3
        cmp/hs  r2, r1
        bf      2b
        mov.l   L_vbr, r0
        ldc     r0, vbr

        trapa   #0x23

        ! TMU0 at interrupt priority 4.
        mov.l   L_ipra, r1
        mov.w   L_ipra_value, r0
        mov.w   r0, @r1

        ! TMU0: constant and count from the parameters, then its control word.
        mov.l   L_results, r4
        mov.l   L_tmu, r1
        mov.l   @(0x20, r4), r0
        mov.l   r0, @(8, r1)
        mov.l   r0, @(12, r1)
        mov.l   @(0x24, r4), r0
        mov.w   r0, @(16, r1)

        ! Vertical blank in and out to level 6.
        mov.l   L_iml6nrm, r2
        mov     #0x18, r0
        mov.l   r0, @r2

        ! Start TMU0 and unmask.
        mov     #1, r0
        mov.b   r0, @(4, r1)
        mov.l   L_sr_open, r0
        ldc     r0, sr

loop:
        mov.l   @(0x0C, r4), r0
        add     #1, r0
        mov.l   r0, @(0x0C, r4)
        bra     loop
        nop

        .balign 4
L_stack:        .long 0x8C00F000
L_trap_src:     .long trap_entry
L_trap_end:     .long trap_end
L_trap_dst:     .long 0x8C000100
L_irq_src:      .long irq_entry
L_irq_end:      .long irq_end
L_irq_dst:      .long 0x8C000600
L_vbr:          .long 0x8C000000
L_ipra:         .long 0xFFD00004
L_results:      .long 0x8C0F0000
L_tmu:          .long 0xFFD80000
L_iml6nrm:      .long 0xA05F6930
L_sr_open:      .long 0x40000000    ! MD, bank 0, BL clear, IMASK 0
L_ipra_value:   .word 0x4000
        .balign 4

! Runs at VBR+0x100 with bank 1; leaves PR alone.
trap_entry:
        mov.l   T_results, r4
        mov.l   T_tra, r1
        mov.l   @r1, r0
        mov.l   r0, @(0x10, r4)
        mov.l   @(4, r1), r0
        mov.l   r0, @(0x14, r4)
        mov.l   @(0x18, r4), r0
        add     #1, r0
        mov.l   r0, @(0x18, r4)
        rte
        nop
        .balign 4
T_results:      .long 0x8C0F0000
T_tra:          .long 0xFF000020
trap_end:

! Runs at VBR+0x600 with bank 1; acknowledges its source and logs it.
irq_entry:
        mov.l   I_results, r4
        mov.l   I_intevt, r1
        mov.l   @r1, r0
        mov.w   I_tmu0_code, r1
        cmp/eq  r1, r0
        bf      holly
        mov.l   I_tcr0, r1
        mov.l   @(0x24, r4), r0     ! UNF clear, UNIE kept
        mov.w   r0, @r1
        mov.l   @r4, r0
        add     #1, r0
        mov.l   r0, @r4
        bra     log
        mov     #1, r5
holly:
        mov.l   I_istnrm, r2
        mov.l   @r2, r3
        mov     #8, r1
        tst     r1, r3
        bt      3f
        mov.l   r1, @r2             ! acknowledge vertical blank in
        mov.l   @(4, r4), r0
        add     #1, r0
        mov.l   r0, @(4, r4)
        bra     log
        mov     #3, r5
3:      mov     #16, r1
        tst     r1, r3
        bt      done
        mov.l   r1, @r2             ! acknowledge vertical blank out
        mov.l   @(8, r4), r0
        add     #1, r0
        mov.l   r0, @(8, r4)
        mov     #4, r5
log:
        mov.l   @(0x1C, r4), r0
        mov     r0, r6
        and     #127, r0
        shll2   r0
        add     r4, r0
        add     #0x40, r0
        mov.l   r5, @r0
        add     #1, r6
        mov.l   r6, @(0x1C, r4)
done:
        rte
        nop
        .balign 4
I_results:      .long 0x8C0F0000
I_intevt:       .long 0xFF000028
I_tcr0:         .long 0xFFD80010
I_istnrm:       .long 0xA05F6900
I_tmu0_code:    .word 0x400
        .balign 4
irq_end:
