! Blocks of a large function whose stack accesses share windows: where a
! window fails its test, the block runs through the interpreter instead, one
! instruction at a time. The function below is made large by a padding that
! never runs; it is called with R15 in ordinary RAM, across the end of a
! 16 MB view of RAM, across the start of RAM (the lower words unmapped) and
! in the store-queue area, and with writes traced every window fails. Its
! windowed blocks end in a call, a conditional branch and a return. Each
! result lands in `results`; R0 returns how many stacks were tried.

        .include "stack_edges.inc"
        call_churn_on_each_stack

churn:
        sts.l   pr,@-r15
        mov.l   r8,@-r15
        add     #-8,r15
        mov     r4,r8
        add     #3,r8
        mov     r8,r9
        bsr     leaf
        mov.l   r8,@(4,r15)
        shll2   r9
        mov     r9,r0
        mov.b   r0,@(3,r15)
        mov.b   @(3,r15),r0
        tst     r8,r8           ! never zero: R4 + 3
        bt      padding
back:
        mov.l   @(4,r15),r1
        add     r1,r0
        add     r9,r0
        add     #8,r15
        mov.l   @r15+,r8
        lds.l   @r15+,pr
        rts
        nop

leaf:
        rts
        add     #1,r9

padding:
        .rept   1600
        add     #1,r0
        .endr
        bra     back
        nop

        stacks_at_the_edges
