! Jumps through BRAF tables that the translated code continues in place:
! a table whose targets lie close together and one whose two targets lie
! far apart. A second pass rewrites two entries of the close table, so its
! jumps also reach a block between its targets that no entry led to, and
! the instruction after the loop. The program ends through a far branch
! (BRAF to a fixed address) to code further on in its own function, which
! the translated code also continues in place. Results go to the words at
! `results`: the sum after each pass and of the far table, and that sum
! after three calls through a register.

        .section .text.start,"ax"
        .global start
start:
        bra     main
        nop

main:
        sts.l   pr,@-r15
        mov.l   results_addr,r14
        mov     #0,r13
        mov     #0,r12          ! pass
again:
        mov     #40,r9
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
        mov     r9,r1
        bra     next
        add     r1,r13
case2:
        shll    r13
        bra     next
        add     #1,r13
case3:
        mov     r13,r1
        shll2   r1
        tst     r9,r9
        bt      case3_end
case3_more:                     ! starts a block, but no entry leads here
        xor     r1,r13
case3_end:
        bra     next
        add     #1,r13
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
done:
        mov     r12,r0
        shll2   r0
        mov.l   r13,@(r0,r14)   ! the pass's sum
        tst     r12,r12
        bf      far
        ! Second pass: entry 2 leads into case 3, entry 5 out of the loop.
        add     #1,r12
        mov.l   table_addr,r2
        mov.w   to_more,r0
        mov.w   r0,@(4,r2)
        mov.w   to_done,r0
        bra     again
        mov.w   r0,@(10,r2)
to_more:   .short case3_more - base
to_done:   .short done - base
        .align  2
table_addr: .long table

far:
        mov     #20,r9
far_loop:
        mov     r9,r4
        mov     #1,r1
        and     r1,r4
        mova    far_table,r0
        add     r4,r4
        mov.w   @(r0,r4),r1
        braf    r1
        nop
far_base:
        .align  2
far_table:
        .short  far_case0 - far_base
        .short  far_case1 - far_base
far_case0:
        add     #7,r13
far_next:
        dt      r9
        bf      far_loop
        bra     far_done
        nop
        ! Never runs: it sets the two cases more than 64 halfwords apart.
        .fill   140,2,0x0009
far_case1:
        bra     far_next
        shll    r13

far_done:
        mov.w   to_finish,r0
        braf    r0              ! a far branch: its target is fixed
        nop
far_done_base:
to_finish: .short finish - far_done_base
        .align  2
finish:
        mov.l   r13,@(8,r14)
        ! Calls through a register that an earlier block set, as compiled
        ! code does with a function it calls in a loop.
        mov.l   add_five_addr,r11
        mov     #3,r10
call_loop:
        jsr     @r11
        nop
        dt      r10
        bf      call_loop
        mov.l   r13,@(12,r14)
        lds.l   @r15+,pr
        rts
        mov     r13,r0

add_five:
        rts
        add     #5,r13

        .align  2
results_addr: .long results
add_five_addr: .long add_five

        .section .bss
        .align  2
results:    .space 16
