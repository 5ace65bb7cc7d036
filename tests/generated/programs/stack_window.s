! Stack accesses of one block tested once for their whole span: a function
! that pushes, stores and loads through R15 and pops again, run with R15 in
! ordinary RAM, across the end of a 16 MB view of RAM, across the start of
! RAM (the lower words unmapped) and in the store-queue area. Each sum of its
! results lands in `results`; R0 returns their total.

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

        .align  2
results_addr: .long results
stacks_addr:  .long stacks
stacks:
        .long   0x8C800010      ! ordinary RAM
        .long   0x8D000004      ! the span crosses into the next 16 MB view
        .long   0x0C000004      ! the span starts below RAM
        .long   0xE0000010      ! store queues
        .long   0
results:
        .long   0, 0, 0, 0, 0
