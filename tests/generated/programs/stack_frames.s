! Stack accesses of a whole function tested once for all of them: `churn`
! keeps three locals on the stack (one beyond the reach of a displacement,
! through R0) through a loop that calls a leaf, then
! calls a routine that returns with R15 eight bytes lower (the accesses
! after it go through the moved stack) and one that puts it back. Run with
! R15 in ordinary RAM, across the end of a 16 MB view of RAM, across the
! start of RAM and in the store-queue area. Each result lands in
! `results`; R0 returns the number of stacks tried.

        .include "stack_edges.inc"
        call_churn_on_each_stack

! PR stays in R10: below RAM the stack keeps nothing.
churn:
        sts     pr,r10
        mov.l   r8,@-r15
        mov.l   r9,@-r15
        add     #-72,r15
        mov     #0,r0
        mov.l   r0,@r15         ! the sum
        mov.l   r4,@(4,r15)     ! the argument
        mov     #64,r0
        mov     #0,r3
        mov.l   r3,@(r0,r15)    ! the passes, beyond a displacement's reach
        mov     #5,r8
1:      mov     #64,r0
        mov.l   @(r0,r15),r3
        add     #1,r3
        mov.l   r3,@(r0,r15)
        mov.l   @r15,r1
        mov.l   @(4,r15),r2
        add     r8,r1
        add     r2,r1
        mov.l   r1,@r15
        bsr     triple
        mov     r8,r4
        mov.l   @r15,r1
        add     r0,r1
        dt      r8
        bf.s    1b
        mov.l   r1,@r15
        ! R15 comes back 8 lower, its words 0x4D and the sum's double.
        mov.l   @r15,r4
        bsr     sink
        add     r4,r4
        mov.l   @r15,r1
        mov.l   @(4,r15),r2
        mov.l   @(8,r15),r9
        add     r1,r9
        add     r2,r9
        bsr     rise
        nop
        mov.l   @(4,r15),r2
        mov     #64,r0
        mov.l   @(r0,r15),r3
        mov     r9,r0
        add     r2,r0
        add     r3,r0
        add     #72,r15
        mov.l   @r15+,r9
        mov.l   @r15+,r8
        lds     r10,pr
        rts
        nop

! Three times R4, through the stack.
triple:
        mov.l   r4,@-r15
        mov.l   @r15+,r0
        add     r0,r0
        rts
        add     r4,r0

! Leaves two words below the stack and R15 pointing at them.
sink:
        mov     #0x4D,r1
        mov.l   r4,@-r15
        rts
        mov.l   r1,@-r15

rise:
        rts
        add     #8,r15

! The stacks: each far enough from the others and from the caller's for
! the 92 bytes churn and its callees use below it.
        .align  2
stacks:
        .long   0x8C800100      ! ordinary RAM
        .long   0x8D000008      ! the frame crosses into the next 16 MB view
        .long   0x0C000008      ! the frame starts below RAM
        .long   0xE0000040      ! store queues
        .long   0
results:
        .long   0, 0, 0, 0, 0
