! Stack accesses of one block tested once for their whole span: a function
! that pushes, stores and loads through R15 and pops again, run with R15 in
! ordinary RAM, across the end of a 16 MB view of RAM, across the start of
! RAM (the lower words unmapped) and in the store-queue area. Each sum of its
! results lands in `results`; R0 returns their total.

        .include "stack_edges.inc"
        call_churn_on_each_stack

! One block: two pushes, a store and a load by displacement, a byte store
! and load, two pops.
churn:
        mov.l   r8,@-r15
        mov.l   r9,@-r15
        mov     r4,r8
        add     #3,r8
        mov     r8,r9
        shll2   r9
        mov.l   r8,@(4,r15)
        mov     r9,r0
        mov.b   r0,@(3,r15)
        mov.l   @(4,r15),r1
        mov.b   @(3,r15),r0
        add     r1,r0
        mov.l   @r15+,r9
        rts
        mov.l   @r15+,r8

        stacks_at_the_edges
