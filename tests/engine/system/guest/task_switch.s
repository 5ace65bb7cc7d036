! Two tasks that the vertical-blank-out interrupt switches between.
!
! Task A counts in r9, task B in r11 (registers the handler leaves alone),
! each storing its count after every pass. The handler acknowledges the
! interrupt, saves the interrupted task's SPC and R15 in a task table and
! returns into the other task with its SPC and R15.
!
! Results block at 0x8C0F0000 (words):
!   +0x00 task A passes   +0x04 task B passes   +0x08 switches
!   +0x20 task table: current task, then SPC and R15 of task A and task B

        .text
        .global start
start:
        mov.l   L_stack_a, r15
        mov.l   L_irq_src, r1
        mov.l   L_irq_end, r2
        mov.l   L_irq_dst, r3
1:      mov.l   @r1+, r0
        mov.l   r0, @r3
        add     #4, r3
        cmp/hs  r2, r1
        bf      1b

        ! Task B starts at task_b on its own stack.
        mov.l   L_table, r4
        mov     #0, r0
        mov.l   r0, @r4
        mov.l   L_task_b, r0
        mov.l   r0, @(12, r4)
        mov.l   L_stack_b, r0
        mov.l   r0, @(16, r4)

        ! Vertical blank out to level 6, then unmask.
        mov.l   L_iml6nrm, r2
        mov     #0x10, r0
        mov.l   r0, @r2
        mov.l   L_sr_open, r0
        ldc     r0, sr

task_a:
        mov.l   L_results, r8
        mov     #0, r9
2:      add     #1, r9
        mov.l   r9, @r8
        bra     2b
        nop

task_b:
        mov.l   L_results, r10
        mov     #0, r11
3:      add     #1, r11
        mov.l   r11, @(4, r10)
        bra     3b
        nop

        .balign 4
L_stack_a:      .long 0x8C00F000
L_stack_b:      .long 0x8C00E000
L_irq_src:      .long irq_entry
L_irq_end:      .long irq_end
L_irq_dst:      .long 0x8C000600
L_table:        .long 0x8C0F0020
L_task_b:       .long task_b
L_iml6nrm:      .long 0xA05F6930
L_sr_open:      .long 0x40000000
L_results:      .long 0x8C0F0000

! Runs at VBR+0x600 with bank 1.
irq_entry:
        mov.l   I_istnrm, r2
        mov     #0x10, r1
        mov.l   r1, @r2             ! acknowledge vertical blank out
        mov.l   I_table, r4
        mov.l   @r4, r0             ! the interrupted task
        mov     r0, r3
        shll2   r3
        shll    r3
        add     r4, r3
        stc     spc, r1
        mov.l   r1, @(4, r3)
        mov.l   r15, @(8, r3)
        xor     #1, r0              ! the other task
        mov.l   r0, @r4
        mov     r0, r3
        shll2   r3
        shll    r3
        add     r4, r3
        mov.l   @(4, r3), r1
        ldc     r1, spc
        mov.l   @(8, r3), r15
        mov.l   I_results, r4
        mov.l   @(8, r4), r0
        add     #1, r0
        mov.l   r0, @(8, r4)
        rte
        nop
        .balign 4
I_istnrm:       .long 0xA05F6900
I_table:        .long 0x8C0F0020
I_results:      .long 0x8C0F0000
irq_end:
