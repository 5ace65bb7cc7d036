! Words that are not instructions: the program works a little, then calls
! a function whose branch has such a word in its delay slot; the run ends
! there with "unimplemented instruction". The pointer scan also finds a
! table of data words, which translate into a function that throws.

        .section .text.start,"ax"
        .global start
start:
        sts.l   pr,@-r15
        mov     #3,r4
        mov     #0,r0
1:      add     r4,r0
        dt      r4
        bf      1b
        mov.l   data_addr,r1
        mov.l   r0,@(4,r1)
        bsr     broken
        mov     #9,r5
        lds.l   @r15+,pr
        rts
        nop

broken:
        add     #1,r5
        bra     start
        .short  0xFFFF

        .align  2
data_addr: .long data
data:      .short 0x0009, 0xFFFF, 0xFFFD, 0x0000
