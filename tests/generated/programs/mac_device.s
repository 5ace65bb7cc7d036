! MAC.L and MAC.W whose first read is the running timer's counter: the
! value read depends on the cycle count at the moment of the read, so the
! registers and cycles of the loop before each MAC must have reached the
! context by then. Results go to the words at `results`.

        .include "timer0.inc"

        .section .text.start,"ax"
        .global start
start:
        mov.l   tmu_base,r1
        start_timer0 r1
        mov.l   results_addr,r14
        clrmac
        mov.l   tcnt_addr,r4
        mov.l   one_addr,r5
        ! A loop with no access, so that the cycles and R3 are held only by
        ! locals when the MAC, first of the block after it, reads the counter.
        mov     #1,r3
        mov     #40,r2
1:      add     r3,r3
        xor     r1,r3
        dt      r2
        bf      1b
        mac.l   @r5+,@r4+
        sts     macl,r0
        mov.l   r0,@r14
        sts     mach,r0
        mov.l   r0,@(4,r14)
        mov.l   r3,@(8,r14)
        ! The same for MAC.W on the low half of the counter.
        clrmac
        mov.l   tcnt_addr,r4
        mov.l   one_addr,r5
        mov     #40,r2
1:      add     r3,r3
        xor     r4,r3
        dt      r2
        bf      1b
        mac.w   @r5+,@r4+
        sts     macl,r0
        mov.l   r0,@(12,r14)
        mov.l   r3,@(16,r14)
        mov     r4,r0
        rts
        sub     r5,r0

        .align  2
tmu_base:       .long 0xFFD80000
tcnt_addr:      .long 0xFFD8000C
one_addr:       .long one
results_addr:   .long results
one:            .long 1

        .data
        .align  2
results:        .space  20
