! Exceptions and interrupts through relocated vector stubs: the program
! copies its general-exception stub to VBR+0x100 and VBR+0x400 and its
! interrupt stub to VBR+0x600 (VBR = 0x8C000000), takes a TRAPA, calls a
! system-call wrapper through the vector word 0x8C0000B0, fills a store
! queue and sends it with PREF, and lets a timer interrupt's handler switch
! to a second task with RTE. Results go to the words at `results`.

        .section .text.start,"ax"
        .global start
start:
        bra     main
        nop

! The stubs: 20 instructions each, then the pointer word (+0x28), the R0
! save slot (+0x2C) and the handler word (+0x30), which the copies get from
! main.
        .org    0x20
stub_exception:
        mov.l   r1,@-r15
        mov     r0,r1
        mova    sx_save,r0
        mov.l   r1,@r0
        mov     #-1,r1
        shll16  r1
        shll8   r1
        add     #0x24,r1        ! EXPEVT
        mov.l   @r1,r1
        mov.l   sx_pointer,r0
        mov.l   r1,@r0
        mov.l   sx_handler,r1
        mov.l   sx_save,r0
        nop
        nop
        nop
        nop
        nop
        jmp     @r1
        nop
sx_pointer: .long 0
sx_save:    .long 0
sx_handler: .long 0

        .include "interrupt_stub.inc"

        .org    0xA0
main:
        mov.l   results_addr,r14
        ! Copy the stubs and give each copy its data words.
        mov.l   stub_exception_addr,r4
        mov.l   vector_100,r5
        bsr     install_stub
        mov.l   exception_handler_addr,r6
        mov.l   stub_exception_addr,r4
        mov.l   vector_400,r5
        bsr     install_stub
        mov.l   exception_handler_addr,r6
        mov.l   stub_interrupt_addr,r4
        mov.l   vector_600,r5
        bsr     install_stub
        mov.l   interrupt_handler_addr,r6
        mov.l   vbr_value,r0
        ldc     r0,vbr

        ! TRAPA #5 enters the general-exception stub.
        trapa   #5

        ! A system call through the vector word 0x8C0000B0.
        mov.l   vector_b0,r1
        mov.l   fake_bios_addr,r0
        mov.l   r0,@r1
        bsr     syscall_b0
        mov     #7,r4
        mov.l   r0,@(24,r14)

        ! Store queue 0 to 0x0C0F0000: QACR0 = 0x0C, eight words, PREF.
        mov.l   qacr0,r1
        mov     #0x0C,r0
        mov.l   r0,@r1
        mov.l   sq_address,r1
        mov     #8,r2
        mov     #1,r3
1:      mov.l   r3,@r1
        add     #4,r1
        dt      r2
        bf/s    1b
        add     r3,r3
        mov.l   sq_address,r1
        pref    @r1

        ! Timer 0 underflows soon; its interrupt waits until SR opens.
        start_timer0 20
        mov.l   spin_count,r2
2:      dt      r2
        bf      2b
        mov     #0,r9
        mov.l   sr_open,r0
        ldc     r0,sr           ! the pending interrupt comes at the next back-edge
task_a:
        add     #1,r9
        bra     task_a
        nop

        .align  2
results_addr:           .long results
stub_exception_addr:    .long stub_exception
stub_interrupt_addr:    .long stub_interrupt
exception_handler_addr: .long exception_handler
interrupt_handler_addr: .long interrupt_handler
vector_100:             .long 0x8C000100
vector_400:             .long 0x8C000400
vector_600:             .long 0x8C000600
vbr_value:              .long 0x8C000000
vector_b0:              .long 0x8C0000B0
fake_bios_addr:         .long fake_bios
qacr0:                  .long 0xFF000038
sq_address:             .long 0xE00F0000
tmu_base:               .long 0xFFD80000
ipra:                   .long 0xFFD00004
ipra_value:             .long 0xF000
spin_count:             .long 2000
sr_open:                .long 0x40000000

! Copies the 0x28-byte stub at R4 to R5 and sets its words: the pointer to
! the event word for R5, the handler R6.
install_stub:
        mov     #10,r2
        mov     r5,r3
1:      mov.l   @r4+,r0
        mov.l   r0,@r3
        dt      r2
        bf/s    1b
        add     #4,r3
        mov     r5,r0
        shlr8   r0              ! vector / 256 picks the event word
        and     #7,r0
        shll2   r0
        mov.l   event_words_addr,r1
        add     r1,r0
        mov.l   r0,@(0x28,r5)
        rts
        mov.l   r6,@(0x30,r5)

        .align  2
event_words_addr:       .long event_words

syscall_b0:
        mov.l   vector_b0_word,r0
        mov.l   @r0,r0
        jmp     @r0
        mov     #1,r7
        .align  2
vector_b0_word:         .long 0x8C0000B0

! The "BIOS" the vector leads to: R0 = 3 * R4.
fake_bios:
        mov     r4,r0
        add     r4,r0
        rts
        add     r4,r0

! Runs in bank 1 after the stub; R15 holds the stub's saved R1.
exception_handler:
        mov.l   x_results,r2
        mov.l   x_event,r3
        mov.l   @r3,r3
        mov.l   r3,@r2          ! EXPEVT as the stub stored it
        mov.l   x_tra,r3
        mov.l   @r3,r3
        mov.l   r3,@(4,r2)      ! TRA
        mov.l   @(8,r2),r0
        add     #1,r0
        mov.l   r0,@(8,r2)
        mov.l   @r15+,r1
        rte
        nop
        .align  2
x_results:  .long results
x_event:    .long event_words + 4
x_tra:      .long 0xFF000020

! Acknowledges timer 0 and switches to task B.
interrupt_handler:
        mov.l   i_tmu_base,r2
        mov     #0,r0
        mov.w   r0,@(16,r2)     ! TCR0: flag and enable off
        mov.b   r0,@(4,r2)      ! TSTR: stop
        mov.l   i_results,r2
        mov.l   i_event,r3
        mov.l   @r3,r3
        mov.l   r3,@(12,r2)     ! INTEVT as the stub stored it
        stc     spc,r3
        mov.l   r3,@(16,r2)     ! where task A was
        mov.l   @r15+,r1
        mov.l   i_task_b,r3
        ldc     r3,spc
        mov.l   i_stack_b,r15
        rte
        nop
        .align  2
i_tmu_base: .long 0xFFD80000
i_results:  .long results
i_event:    .long event_words + 24
i_task_b:   .long task_b
i_stack_b:  .long 0x0C700000

! Task B: records task A's count and ends the run.
task_b:
        mov.l   b_results,r2
        mov.l   r9,@(20,r2)
        mov.l   b_sq_words,r3
        mov.l   @(28,r3),r0
        mov.l   r0,@(28,r2)     ! last word the store queue sent
        mov.l   b_return,r0
        lds     r0,pr
        rts
        nop
        .align  2
b_results:  .long results
b_sq_words: .long 0x0C0F0000
b_return:   .long 0x0C00FFF0

        .section .bss
        .align  2
results:     .space 32
event_words: .space 32
