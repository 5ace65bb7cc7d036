! Control flow: jump tables through BRAF and JMP, tail transfers forwards and
! backwards, code that runs into another function, a call into the middle
! of other code, and a return that lands elsewhere (non-local return).
! Results go to the words at `results`; R0 returns their sum.

        .section .text.start,"ax"
        .global start
start:
        sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov.l   r13,@-r15
        mov.l   results_addr,r14

        ! BRAF table: sum of the cases 0..4 (4 is the default).
        mov     #0,r13
        mov     #0,r4
1:      bsr     switch_braf
        mov.l   r4,@-r15
        mov.l   @r15+,r4
        add     r0,r13
        add     #1,r4
        mov     #5,r1
        cmp/ge  r1,r4
        bf      1b
        mov.l   r13,@r14

        ! JMP table of absolute addresses: cases 0..2.
        mov     #0,r13
        mov     #2,r4
2:      bsr     switch_jmp
        mov.l   r4,@-r15
        mov.l   @r15+,r4
        add     r0,r13
        add     #-1,r4
        cmp/pz  r4
        bt      2b
        mov.l   r13,@(4,r14)

        ! Tail transfers.
        bsr     tail_forward
        mov     #5,r4
        mov.l   r0,@(8,r14)
        bsr     tail_backward
        mov     #7,r4
        mov.l   r0,@(12,r14)
        bsr     runs_into
        nop
        mov.l   r0,@(16,r14)

        ! A call into the middle of a loop's code.
        bsr     count_from
        mov     #2,r0
        mov.l   r0,@(20,r14)

        ! A callee that returns past its call site.
        bsr     skips_back
        nop
        mov.l   r0,@(24,r14)

        ! Recursion through a register call: fib(12).
        mov.l   fib_addr,r1
        jsr     @r1
        mov     #12,r4
        mov.l   r0,@(28,r14)

        mov     #8,r1
        mov     #0,r0
3:      mov.l   @r14+,r2
        dt      r1
        bf/s    3b
        add     r2,r0
        mov.l   @r15+,r13
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop

        .align  2
results_addr: .long results
fib_addr:     .long fib

! R0 = 10, 20, 30 + 1, 40 + 1 for R4 = 0..3, else -1 (GCC's casesi shape).
switch_braf:
        mov     #3,r1
        cmp/hi  r1,r4
        bt      braf_default
        mova    braf_table,r0
        add     r4,r4
        mov.w   @(r0,r4),r1
        braf    r1
        nop
braf_base:
        .align  2
braf_table:
        .short  braf_case0 - braf_base
        .short  braf_case1 - braf_base
        .short  braf_case2 - braf_base
        .short  braf_case3 - braf_base
braf_case0:
        rts
        mov     #10,r0
braf_case1:
        rts
        mov     #20,r0
braf_case2:
        bra     braf_join
        mov     #30,r0
braf_case3:
        mov     #40,r0
braf_join:
        rts
        add     #1,r0
braf_default:
        rts
        mov     #-1,r0

! R0 = 7, 8, 9 for R4 = 0..2.
switch_jmp:
        mova    jmp_table,r0
        shll2   r4
        mov.l   @(r0,r4),r1
        jmp     @r1
        nop
        .align  2
jmp_table:
        .long   jmp_case0, jmp_case1, jmp_case2
jmp_case0:
        rts
        mov     #7,r0
jmp_case1:
        rts
        mov     #8,r0
jmp_case2:
        rts
        mov     #9,r0

! R0 = R4 + 10 by a BRA into add_ten, which returns to our caller.
tail_forward:
        add     #1,r4
        bra     add_ten
        nop
        .short  0xFFFF          ! never reached: not an instruction

add_one:
        add     #1,r4
        rts
        mov     r4,r0

add_ten:
        add     #9,r4
        rts
        mov     r4,r0

! R0 = R4 * 2 + 1 through a backward tail transfer to add_one.
tail_backward:
        bra     add_one
        add     r4,r4

! Runs off its end into add_three, called directly elsewhere.
runs_into:
        mov     #20,r4
add_three:
        add     #3,r4
        rts
        mov     r4,r0

! R0 = first multiple of 5 at or above R0, entered in the middle of the loop.
count_up:
        mov     #0,r0
count_loop:
        add     #1,r0
count_from:
        mov     r0,r1
        mov     #5,r2
        sub     r2,r1
        cmp/pz  r1
        bf      count_loop
        mov     r0,r3
        mov     #0,r1
1:      cmp/hs  r2,r3           ! remainder by subtraction
        bf      2f
        bra     1b
        sub     r2,r3
2:      tst     r3,r3
        bf      count_loop
        rts
        nop

! Returns 2 from a call of diverts; diverts returns to `landing`, not to
! the instruction after its call.
skips_back:
        sts.l   pr,@-r15
        mov     #0,r5
        tst     r5,r5
        bf      landing
        bsr     diverts
        nop
        mov     #99,r5          ! skipped
landing:
        add     #2,r5
        mov     r5,r0
        lds.l   @r15+,pr
        rts
        nop

diverts:
        mov.l   landing_addr,r1
        lds     r1,pr
        rts
        nop
        .align  2
landing_addr: .long landing

! R0 = fib(R4), recursive.
fib:
        mov     #2,r1
        cmp/ge  r1,r4
        bt      1f
        rts
        mov     r4,r0
1:      sts.l   pr,@-r15
        mov.l   r8,@-r15
        mov.l   r4,@-r15
        bsr     fib
        add     #-1,r4
        mov     r0,r8
        mov.l   @r15,r4
        bsr     fib
        add     #-2,r4
        add     r8,r0
        add     #4,r15
        mov.l   @r15+,r8
        lds.l   @r15+,pr
        rts
        nop

        .section .bss
        .align  2
results: .space 32
