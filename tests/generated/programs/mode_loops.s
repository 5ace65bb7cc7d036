! Floating-point loops whose FPSCR mode the emitter cannot know where they
! are entered, so that the translated body takes them through the mode test
! at their entry into copies for a known mode, or into its ordinary code:
!  1. `accumulate` (FMOV.S @Rm+ and FADD in a loop), called with PR and SZ
!     in each combination, and behind a GCC-style STS/XOR/LDS switch to
!     single precision;
!  2. a loop around a call to a routine that flips PR (against the calling
!     convention): after each call the mode is new;
!  3. a loop interrupted by timer 0 every few hundred cycles, whose handler
!     flips PR before it returns: after each yield the mode is new;
!  4. in a default-mode variant, a GCC-style switch of precision after a call
!     that left PR set: the mode it loads is not known;
!  5. a floating-point loop whose steps go through a BRAF table: its copies
!     leave the table's jump to the ordinary code.
! FR0-FR15, FPSCR and the words at `results` show which form ran when.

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

        ! 1. The same loop in every mode.
        mov.l   fpscr_single,r0
        bsr     run_accumulate
        nop
        mov.l   fpscr_double,r0
        bsr     run_accumulate
        nop
        mov.l   fpscr_pairs,r0
        bsr     run_accumulate
        nop
        mov.l   fpscr_double_pairs,r0
        bsr     run_accumulate
        nop
        mov.l   fpscr_double,r0
        lds     r0,fpscr
        mov.l   data_addr,r4
        bsr     accumulate_single
        mov     #8,r5
        bsr     store_sums
        nop

        ! 2. PR flipped by a call in the loop.
        mov.l   fpscr_double,r0
        lds     r0,fpscr
        mov.l   data_addr,r0
        fmov.s  @r0+,fr4
        fmov.s  @r0+,fr5
        fmov.s  @r0+,fr6
        fmov.s  @r0+,fr7
        bsr     call_loop
        mov     #9,r5
        sts     fpscr,r0
        mov.l   r0,@r14
        add     #4,r14

        ! 3. PR flipped by the interrupt handler.
        ! Copy the stub and give the copy its words.
        install_interrupt_stub

        ! Timer 0 underflows every 40 counts (640 cycles), interrupt on.
        start_timer0 40
        mov.l   sr_open,r0
        ldc     r0,sr

        mov.w   loops,r9
interrupted:
        fadd    fr4,fr6
        fmov    fr6,fr10
        dt      r9
        bf      interrupted

        mov.l   tmu_base,r1
        mov     #0,r0
        mov.b   r0,@(4,r1)      ! TSTR: stop
        mov.l   sr_closed,r0
        ldc     r0,sr
        sts     fpscr,r0
        mov.l   r0,@r14
        mov.l   fpscr_single,r0
        lds     r0,fpscr

        ! 4. The switch after a call in the variant.
        bsr     variant_switch
        nop

        ! 5. A jump table inside a floating-point loop, in single precision.
        mov.l   data_addr,r4
        bsr     table_loop
        mov     #8,r5
        add     #4,r14          ! past part 3's FPSCR word
        fmov.s  fr0,@r14
        add     #4,r14
        fmov.s  fr1,@r14
        add     #4,r14
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop

! Sets FPSCR from R0 and runs accumulate over the data, then stores FR0
! and FR1.
run_accumulate:
        sts.l   pr,@-r15
        lds     r0,fpscr
        mov.l   data_addr,r4
        bsr     accumulate
        mov     #8,r5
        bsr     store_sums
        nop
        lds.l   @r15+,pr
        rts
        nop

store_sums:
        mov.l   fpscr_single,r0
        lds     r0,fpscr
        fmov.s  fr0,@r14
        add     #4,r14
        fmov.s  fr1,@r14
        rts
        add     #4,r14

! R5 values from R4 on: FR0 += each with single moves and adds; pairs with
! SZ set, doubles with PR set.
accumulate:
        fldi0   fr0
        fldi0   fr1
acc_loop:
        fmov.s  @r4+,fr2
        fadd    fr2,fr0
        dt      r5
        bf      acc_loop
        rts
        nop

! Entered with PR set: switches to single precision as GCC's code does,
! runs the loop of accumulate, and switches back.
accumulate_single:
        sts     fpscr,r1
        mov.l   pr_bit,r2
        xor     r2,r1
        lds     r1,fpscr
        fldi0   fr0
        fldi0   fr1
single_loop:
        fmov.s  @r4+,fr2
        fadd    fr2,fr0
        dt      r5
        bf      single_loop
        xor     r2,r1
        rts
        lds     r1,fpscr

! R5 rounds of DR8 += DR4 or FR8 += FR4, PR flipping after each.
call_loop:
        sts.l   pr,@-r15
call_round:
        fadd    fr4,fr8
        bsr     flip_pr
        nop
        dt      r5
        bf      call_round
        lds.l   @r15+,pr
        rts
        nop

flip_pr:
        sts     fpscr,r1
        mov.l   pr_bit,r2
        xor     r2,r1
        rts
        lds     r1,fpscr

! Entered in the default mode (its variant runs); flip_pr leaves PR set, so
! the XOR clears it again and FADD adds singles: FR12 = FR4.
variant_switch:
        sts.l   pr,@-r15
        bsr     flip_pr
        nop
        sts     fpscr,r1
        mov.l   pr_bit,r2
        xor     r2,r1
        lds     r1,fpscr
        fadd    fr4,fr12
        lds.l   @r15+,pr
        rts
        nop

! R5 values from R4 on: even counts add the value to FR0, odd ones to FR1,
! chosen through a table of two steps.
table_loop:
        fldi0   fr0
        fldi0   fr1
tl_top:
        fmov.s  @r4+,fr2
        mov     r5,r2
        mov     #1,r1
        and     r1,r2
        mova    tl_table,r0
        add     r2,r2
        mov.w   @(r0,r2),r1
        braf    r1
        nop
tl_base:
        .align  2
tl_table:
        .short  tl_even - tl_base
        .short  tl_odd - tl_base
tl_even:
        bra     tl_next
        fadd    fr2,fr0
tl_odd:
        fadd    fr2,fr1
tl_next:
        dt      r5
        bf      tl_top
        rts
        nop

loops:  .short  3000
        .align  2
results_addr:    .long results
data_addr:       .long data
pr_bit:          .long 0x00080000
fpscr_single:    .long 0x00040001
fpscr_double:    .long 0x00080000
fpscr_pairs:     .long 0x00100000
fpscr_double_pairs: .long 0x00180000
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

! Runs in bank 1 after the stub; R15 holds the stub's saved R1. Counts the
! interrupts and flips FPSCR.PR.
interrupt_handler:
        mov.l   h_tmu_base,r2
        mov     #0x20,r0
        mov.w   r0,@(16,r2)     ! TCR0: flag off, interrupt still on
        mov.l   h_count,r2
        mov.l   @r2,r0
        add     #1,r0
        mov.l   r0,@r2
        sts     fpscr,r0
        mov.l   h_pr_bit,r2
        xor     r2,r0
        lds     r0,fpscr
        mov.l   @r15+,r1
        rte
        nop
        .align  2
h_tmu_base: .long 0xFFD80000
h_count:    .long interrupts
h_pr_bit:   .long 0x00080000

        .align  2
data:
        .long   0x3fc00000, 0x40200000, 0x3e800000, 0xbf400000
        .long   0x41100000, 0x3f000000, 0x40400000, 0xc0a00000
        .long   0x3ff80000, 0x00000000, 0x40091eb8, 0x51eb851f
        .long   0x3fe00000, 0x00000000, 0xc0240000, 0x00000000

        .section .bss
        .align  2
results:    .space 64
interrupts: .space 4
event_word: .space 4
