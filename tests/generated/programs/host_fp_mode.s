! Guest arithmetic in the mode FPSCR asks for, around host work that guest
! code causes: a device read (the probe at 0xBF000000 answers with a sum the
! host computed) and a scheduler event, due during the loop. Rounding toward
! zero with denormals flushed (the console's mode), then to nearest, then
! back. Each step stores its sum 1 + 0.75 ulp and its product 2^-140 (a
! denormal) to `results`.

        .section .text.start,"ax"
        .global start
start:
        sts.l   pr,@-r15
        mov.l   results_addr,r14
        mov.l   fpscr_console,r0
        lds     r0,fpscr
        bsr     arithmetic
        nop
        ! The device answers with the host's own sum.
        mov.l   probe_addr,r2
        mov.l   @r2,r3
        mov.l   r3,@r14
        add     #4,r14
        ! Enough backward branches for the event to come due.
        mov.w   loops,r2
1:      dt      r2
        bf      1b
        bsr     arithmetic
        nop
        mov     #0,r0
        lds     r0,fpscr
        bsr     arithmetic
        nop
        mov.l   fpscr_console,r0
        lds     r0,fpscr
        bsr     arithmetic
        nop
        lds.l   @r15+,pr
        rts
        nop

! Stores fr0 = 1 + 1.5 * 2^-24 and fr2 = 2^-100 * 2^-40 at r14, r14 + 4.
arithmetic:
        mov.l   one,r1
        lds     r1,fpul
        fsts    fpul,fr0
        mov.l   three_quarter_ulp,r1
        lds     r1,fpul
        fsts    fpul,fr1
        fadd    fr1,fr0
        fmov.s  fr0,@r14
        add     #4,r14
        ! Read from memory, so that the host compiler cannot fold an exact
        ! product at build time (it knows nothing of flushing).
        mov.l   factors_addr,r1
        fmov.s  @r1+,fr2
        fmov.s  @r1,fr3
        fmul    fr3,fr2
        fmov.s  fr2,@r14
        rts
        add     #4,r14

        .align  2
loops:          .word   400
        .align  2
results_addr:   .long   results
fpscr_console:  .long   0x00040001
probe_addr:     .long   0xBF000000
one:            .long   0x3F800000
three_quarter_ulp: .long 0x33C00000
factors_addr:   .long   factors

        .data
        .align  2
factors:        .long   0x0D800000, 0x2B800000  ! 2^-100, 2^-40
results:        .space  36
