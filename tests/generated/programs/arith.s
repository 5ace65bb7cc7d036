! Integer work: loops, nested and recursive calls, division steps,
! multiply-accumulate, shifts, carries and the byte operations on GBR.
! Results go to the words at `results`; R0 returns their sum.

        .section .text.start,"ax"
        .global start
start:
        sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov.l   results_addr,r14

        ! Sum 1..100 with a DT loop.
        mov     #100,r1
        mov     #0,r0
1:      add     r1,r0
        dt      r1
        bf      1b
        mov.l   r0,@r14

        ! Recursive factorial of 10.
        bsr     factorial
        mov     #10,r4
        mov.l   r0,@(4,r14)

        ! Sum of squares 1..20 through a register call, argument in the slot.
        mov.l   sum_squares_addr,r1
        jsr     @r1
        mov     #20,r4
        mov.l   r0,@(8,r14)

        ! 1000000 / 7 unsigned, then -1000 / 7 signed, with DIV1 steps.
        mov.l   million,r4
        bsr     udiv
        mov     #7,r5
        mov.l   r0,@(12,r14)
        mov.l   minus_thousand,r4
        bsr     sdiv
        mov     #7,r5
        mov.l   r0,@(16,r14)

        ! MAC.W and MAC.L dot products over two vectors.
        bsr     dot_products
        nop
        mov.l   r0,@(20,r14)

        ! Shifts, carries, byte operations.
        bsr     bits
        nop
        mov.l   r0,@(24,r14)

        ! A counted loop with BT/S and a nested call inside it.
        bsr     nested_loop
        nop
        mov.l   r0,@(28,r14)

        ! R0 = sum of the results.
        mov     #8,r1
        mov     #0,r0
2:      mov.l   @r14+,r2
        dt      r1
        bf/s    2b
        add     r2,r0
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop

        .align  2
results_addr:     .long results
sum_squares_addr: .long sum_squares
million:          .long 1000000
minus_thousand:   .long -1000

! R0 = R4!
factorial:
        mov     #1,r0
        cmp/hi  r0,r4
        bt      1f
        rts
        nop
1:      sts.l   pr,@-r15
        mov.l   r4,@-r15
        bsr     factorial
        add     #-1,r4
        mov.l   @r15+,r4
        mul.l   r4,r0
        lds.l   @r15+,pr
        rts
        sts     macl,r0

! R0 = 1^2 + ... + R4^2, calling square for each.
sum_squares:
        sts.l   pr,@-r15
        mov.l   r8,@-r15
        mov.l   r9,@-r15
        mov     r4,r8
        mov     #0,r9
1:      bsr     square
        mov     r8,r4
        add     r0,r9
        dt      r8
        bf      1b
        mov     r9,r0
        mov.l   @r15+,r9
        mov.l   @r15+,r8
        lds.l   @r15+,pr
        rts
        nop

square:
        mulu.w  r4,r4
        rts
        sts     macl,r0

! R0 = R4 / R5, unsigned.
udiv:
        mov     #0,r0
        div0u
        .rept   32
        rotcl   r4
        div1    r5,r0
        .endr
        rotcl   r4
        rts
        mov     r4,r0

! R0 = R4 / R5, signed.
sdiv:
        mov     r4,r3
        rotcl   r3
        subc    r1,r1
        mov     #0,r3
        subc    r3,r4
        div0s   r5,r1
        .rept   32
        rotcl   r4
        div1    r5,r1
        .endr
        rotcl   r4
        addc    r3,r4
        rts
        mov     r4,r0

! R0 = MACL of MAC.W over 4 halfword pairs + MACL of MAC.L over 2 word pairs
! with saturation on.
dot_products:
        mova    halves_a,r0
        mov     r0,r4
        mova    halves_b,r0
        mov     r0,r5
        clrmac
        mac.w   @r4+,@r5+
        mac.w   @r4+,@r5+
        mac.w   @r4+,@r5+
        mac.w   @r4+,@r5+
        sts     macl,r6
        mova    words_a,r0
        mov     r0,r4
        clrmac
        sets
        mac.l   @r4+,@r4+
        clrs
        sts     mach,r7
        sts     macl,r0
        add     r6,r0
        rts
        xor     r7,r0

        .align  2
halves_a: .short 3, -5, 7, 1000
halves_b: .short 2, 4, -6, 30
words_a:  .long 0x40000000, 0x7FFFFFFF

! Shifts, carries and the byte operations; R0 mixes all the results.
bits:
        mov.l   pattern,r1
        mov     #-3,r2
        mov     r1,r3
        shad    r2,r3           ! arithmetic right by 3
        mov     r1,r4
        shld    r2,r4           ! logical right by 3
        mov     #5,r2
        mov     r1,r5
        shad    r2,r5
        xor     r3,r4
        xor     r5,r4
        ! 64-bit add 0x00000001FFFFFFFF + 0x0000000100000001
        mov     #-1,r6
        mov     #1,r7
        mov     #1,r8
        mov     #1,r9
        clrt
        addc    r8,r6
        addc    r9,r7
        xor     r6,r4
        xor     r7,r4
        ! ROTCL, ROTCR, SWAP, XTRCT, CMP/STR, NEGC
        rotcl   r4
        rotcr   r1
        swap.b  r1,r2
        swap.w  r2,r3
        xtrct   r3,r4
        cmp/str r1,r3
        movt    r5
        negc    r5,r6
        add     r6,r4
        ! Byte operations at GBR + R0.
        stc     gbr,r10
        mov.l   scratch_addr,r0
        ldc     r0,gbr
        mov     #0x5A,r0
        mov.b   r0,@(0,gbr)
        mov     #0,r0
        or.b    #0x81,@(r0,gbr)
        and.b   #0xF3,@(r0,gbr)
        xor.b   #0x0F,@(r0,gbr)
        tst.b   #0x10,@(r0,gbr)
        movt    r5
        mov.l   scratch_addr,r2
        tas.b   @r2
        movt    r6
        mov.b   @(0,gbr),r0
        ldc     r10,gbr
        shll8   r0
        or      r5,r0
        shll2   r0
        or      r6,r0
        rts
        add     r4,r0

        .align  2
pattern:      .long 0xF0E1D2C3
scratch_addr: .long scratch

! R0 = sum over i < 6 of (i * 3), with BT/S and a call of square per pass.
nested_loop:
        sts.l   pr,@-r15
        mov.l   r8,@-r15
        mov.l   r9,@-r15
        mov     #0,r8
        mov     #0,r9
1:      bsr     square
        mov     r8,r4
        add     r0,r9
        add     #1,r8
        mov     #6,r1
        cmp/ge  r1,r8
        bf/s    1b
        add     #3,r9
        mov     r9,r0
        mov.l   @r15+,r9
        mov.l   @r15+,r8
        lds.l   @r15+,pr
        rts
        nop

        .section .bss
        .align  2
results: .space 32
scratch: .space 4
