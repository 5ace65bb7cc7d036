! A loop whose body is a switch through a BRAF table inside the same
! function, while timer 0 interrupts it every few hundred cycles: each jump
! that the translated code continues in place must yield where a dispatched
! one would, so the interrupts land on the same instructions. The handler
! counts them and sums the addresses they interrupted; the cases fold the
! count into the sum. Results go to the words at `results`.

        .section .text.start,"ax"
        .global start
start:
        bra     main
        nop

        .include "interrupt_stub.inc"

        .org    0xA0
main:
        sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov.l   results_addr,r14
        ! Copy the stub and give the copy its words.
        install_interrupt_stub

        ! Timer 0 underflows every 40 counts (640 cycles), interrupt on.
        start_timer0 40
        mov.l   sr_open,r0
        ldc     r0,sr

        mov.w   loops,r9
        mov     #0,r13
loop:
        mov     r9,r4
        mov     #7,r1
        and     r1,r4
        mova    table,r0
        add     r4,r4
        mov.w   @(r0,r4),r1
        braf    r1
        nop
base:
        .align  2
table:
        .short  case0 - base
        .short  case1 - base
        .short  case2 - base
        .short  case3 - base
        .short  case4 - base
        .short  case5 - base
        .short  case6 - base
        .short  case7 - base
case0:
        bra     next
        add     #3,r13
case1:
        mov.l   @(4,r14),r1     ! interrupts so far
        bra     next
        add     r1,r13
case2:
        shll    r13
        bra     next
        add     #1,r13
case3:
        mov.l   @(4,r14),r1
        shll2   r1
        bra     next
        xor     r1,r13
case4:
        add     r9,r13
case5:                          ! case 4 runs on into case 5
        bra     next
        add     #-5,r13
case6:
        mov     r13,r1
        shlr2   r1
        bra     next
        add     r1,r13
case7:
        not     r13,r13
next:
        dt      r9
        bf      loop

        mov.l   tmu_base,r1
        mov     #0,r0
        mov.b   r0,@(4,r1)      ! TSTR: stop
        tst     r14,r14         ! never zero: the branch only makes the
        bt      padding         ! padding below part of this function
back:
        mov.l   sr_closed,r0
        ldc     r0,sr
        mov.l   r13,@r14
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        mov     r13,r0

loops:  .short  3000
        .align  2
results_addr:    .long results
stub_addr:       .long stub_interrupt
vector_600:      .long 0x8C000600
event_word_addr: .long event_word
handler_addr:    .long interrupt_handler
vbr_value:       .long 0x8C000000
tmu_base:        .long 0xFFD80000
ipra:            .long 0xFFD00004
ipra_value:      .long 0xF000
sr_open:         .long 0x40000000
sr_closed:       .long 0x400000F0

! Never run: two blocks a line give this function more than 300 resume
! points, a body whose resume switch loads the registers once for all of
! them; the jumps that the timer's yields send back through the switch
! then land there.
padding:
        .rept   160
        tst     r12,r12
        bt      1f
        add     #1,r12
1:
        .endr
        bra     back
        nop

! Runs in bank 1 after the stub; R15 holds the stub's saved R1.
interrupt_handler:
        mov.l   h_tmu_base,r2
        mov     #0x20,r0
        mov.w   r0,@(16,r2)     ! TCR0: flag off, interrupt still on
        mov.l   h_results,r2
        mov.l   @(4,r2),r0
        add     #1,r0
        mov.l   r0,@(4,r2)      ! count
        stc     spc,r3
        mov.l   @(8,r2),r0
        add     r3,r0
        mov.l   r0,@(8,r2)      ! sum of the interrupted addresses
        mov.l   @r15+,r1
        rte
        nop
        .align  2
h_tmu_base: .long 0xFFD80000
h_results:  .long results

        .section .bss
        .align  2
results:    .space 12
event_word: .space 4
