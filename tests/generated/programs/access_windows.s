! Accesses of one block through several base registers, each register's
! accesses tested once for their whole span: byte, word and long reads by
! post-increment, writes by displacement and pre-decrement, a base moved by
! ADD #imm between its accesses and a base overwritten mid-block. `mix` runs
! with its bases in ordinary RAM, across the end of a 16 MB view of RAM,
! below RAM, at the timer's registers and in the store-queue area; each sum
! it returns lands in `results`. `spread` reads through five bases at once.
! `chase` reads twice through a pointer it loads, in RAM, across the end of
! a view and at the timer's registers. R0 returns the number of cases of
! mix run.

        .section .text.start,"ax"
        .global start
start:
        sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov.l   r13,@-r15
        mov.l   r12,@-r15
        mov.l   results_addr,r14
        mov.l   cases_addr,r12
        mov     #0,r13
        mov.l   data_addr,r4
        mov     r4,r5
        mov     r4,r6
        mov     r4,r7
        bsr     spread
        mov     r4,r3
        mov.l   r0,@r14
        add     #4,r14
1:      mov.l   @r12+,r4
        mov.l   @r12+,r5
        tst     r4,r4
        bt      2f
        bsr     mix
        mov.l   @r12+,r6
        mov.l   r0,@r14
        add     #4,r14
        bra     1b
        add     #1,r13
2:      mov.l   chase_cells_addr,r12
        bsr     chase
        mov     r12,r4
        mov.l   r0,@r14
        add     #4,r14
        add     #4,r12
        bsr     chase
        mov     r12,r4
        mov.l   r0,@r14
        add     #4,r14
        add     #4,r12
        bsr     chase
        mov     r12,r4
        mov.l   r0,@r14
        mov     r13,r0
        mov.l   @r15+,r12
        mov.l   @r15+,r13
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop

! One block: R4 read by post-increment, moved back and read again; R6 read
! twice; R5 written by displacement and by pre-decrement; R6 then takes
! R4's value and is read through again.
mix:
        mov.l   r8,@-r15
        mov.b   @r4+,r0
        extu.b  r0,r1
        mov.b   @r4+,r0
        add     r0,r1
        mov.w   @r4+,r0
        add     r0,r1
        mov.l   @r4+,r2
        add     #-8,r4
        mov.l   @(4,r4),r3
        mov.l   @r6,r7
        mov.l   @(4,r6),r8
        mov     r1,r0
        mov.b   r0,@(1,r5)
        mov.l   r2,@(4,r5)
        add     #12,r5
        mov.l   r3,@-r5
        mov.l   r7,@-r5
        mov     r4,r6
        mov.l   @r6,r0
        add     r0,r8
        mov.l   @(4,r6),r0
        add     r0,r8
        add     r7,r8
        add     r1,r8
        add     r2,r8
        add     r3,r8
        mov     r8,r0
        rts
        mov.l   @r15+,r8

! Two reads through each of R3-R7, three through R4.
spread:
        mov.l   @r4,r0
        mov.l   @(4,r4),r1
        add     r1,r0
        mov.l   @(8,r4),r1
        add     r1,r0
        mov.l   @r5,r1
        add     r1,r0
        mov.l   @(4,r5),r1
        add     r1,r0
        mov.l   @r6,r1
        add     r1,r0
        mov.l   @(4,r6),r1
        add     r1,r0
        mov.l   @r7,r1
        add     r1,r0
        mov.l   @(4,r7),r1
        add     r1,r0
        mov.l   @r3,r1
        add     r1,r0
        mov.l   @(4,r3),r1
        rts
        add     r1,r0

! One block: the pointer at R4, then the two words it points at, through it
! and through it plus R0.
chase:
        mov.l   @r4,r1
        mov     #4,r0
        mov.l   @r1,r2
        mov.l   @(r0,r1),r3
        add     r3,r2
        rts
        mov     r2,r0

        .align  2
chase_cells_addr: .long chase_cells
results_addr: .long results
cases_addr:   .long cases
data_addr:    .long data
! Source (R4), destination (R5), second source (R6) of each run of `mix`.
cases:
        .long   data, buffer, aux
        .long   0x8CFFFFFC, buffer, aux          ! R4's span crosses into the next 16 MB view
        .long   data, 0x8CFFFFF8, 0x8CFFFFFC     ! so do R5's and R6's
        .long   data, buffer, 0x0BFFFFFC         ! R6's span starts below RAM
        .long   data, buffer, 0xFFD80008         ! R6 at the timer's constant and counter
        .long   data, 0xE0000010, aux            ! R5 in the store queues
        .long   0, 0
data:
        .byte   1, 2
        .word   3
        .long   4, 5
aux:
        .long   10, 20
buffer:
        .long   0, 0, 0, 0
chase_cells:
        .long   aux, 0x8CFFFFFC, 0xFFD80008
results:
        .long   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
