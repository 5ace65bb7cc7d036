! Blocks of a large function whose stack accesses share windows: where a
! window fails its test, the block runs through the interpreter instead, one
! instruction at a time. The function below is made large by a padding that
! never runs; it is called with R15 in ordinary RAM, across the end of a
! 16 MB view of RAM, across the start of RAM (the lower words unmapped) and
! in the store-queue area, and with writes traced every window fails. Its
! windowed blocks end in a call, a conditional branch and a return. Each
! result lands in `results`; R0 returns how many stacks were tried.

        .section .text.start,"ax"
        .global start
start:
        mov.l   stacks_addr,r12
        mov     #0,r11
        sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov.l   results_addr,r14
        mov     r15,r13
1:      mov.l   @r12+,r15
        tst     r15,r15
        bt      2f
        bsr     churn
        mov     r11,r4
        mov.l   r0,@r14
        add     #4,r14
        bra     1b
        add     #1,r11
2:      mov     r13,r15
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        mov     r11,r0

        .align  2
results_addr: .long results
stacks_addr:  .long stacks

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

        .align  2
stacks:
        .long   0x8C800010      ! ordinary RAM
        .long   0x8D000004      ! the window crosses into the next 16 MB view
        .long   0x0C000004      ! the window starts below RAM
        .long   0xE0000010      ! store queues
        .long   0
results:
        .long   0, 0, 0, 0, 0
