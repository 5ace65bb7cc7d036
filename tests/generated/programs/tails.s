! Blocks whose single accesses fail their RAM test part way through: a read
! of the running timer's counter (a device) in every run, and stores when
! writes are traced. The rest of such a block runs through the interpreter,
! and its exit must then see what the interpreter left: T changed by a
! branch's delay slot, PR read by a call's delay slot, an access in a delay
! slot itself. Results go to the words at `results`; R0 returns their sum.

        .include "timer0.inc"

        .section .text.start,"ax"
        .global start
start:
        sts.l   pr,@-r15
        mov.l   tmu_base,r1
        start_timer0 r1
        mov.l   results_addr,r14
        mov.l   tcnt_addr,r4

        ! The counter read, then BF/S whose slot sets T: the branch goes by T
        ! before the slot, the code after it sees T after.
        mov     #3,r5
        mov     #7,r6
        mov     #0,r13
1:      mov.l   @r4,r2          ! the device: never inline
        tst     r5,r5           ! T = 0 while R5 is not zero
        bf.s    2f
        cmp/eq  r5,r5           ! T = 1
        bra     3f
        nop
2:      movt    r3
        add     r3,r13
        add     #-1,r5
        cmp/pz  r5
        bt      1b
3:      movt    r3
        mov.l   r3,@r14
        mov.l   r13,@(4,r14)

        ! A traced store, then a call whose slot reads PR: the call's link.
        mov.l   r6,@(8,r14)
        bsr     leaf
        sts     pr,r7
        mov.l   r7,@(12,r14)
        mov.l   r0,@(16,r14)

        ! Stores in the delay slots of a branch and of a loop's BF/S, and a
        ! pop whose read is the counter's.
        mov     #4,r8
        mov     r14,r9
        add     #20,r9
4:      mov.l   @r4,r2
        dt      r8
        bf.s    4b
        mov.l   r8,@r9
        bra     5f
        mov.l   r8,@(4,r9)
5:      mov.l   r4,@-r15
        mov.l   @r15+,r10
        mov     r10,r4
        mov.l   @r4+,r11
        mov.l   r4,@(8,r9)

        ! The sum of the words written.
        mov     #0,r0
        mov     #8,r1
        mov     r14,r2
6:      mov.l   @r2+,r3
        dt      r1
        bf.s    6b
        add     r3,r0
        lds.l   @r15+,pr
        rts
        nop

        ! Returns twice its argument, read back from memory.
leaf:
        mov.l   r6,@-r15
        mov.l   @r15+,r0
        rts
        add     r0,r0

        .align  2
tmu_base:       .long 0xFFD80000
tcnt_addr:      .long 0xFFD8000C
results_addr:   .long results

        .data
        .align  2
results:        .space  32
