! Loads the sound driver package (ARM7 code and sample tables, placed in RAM
! at 0x8C100000) into wave RAM, writes the DSP effect program, and releases
! the ARM7. Then it idles, counting passes at 0x8C0F0000.
!
! The DSP program sends MIXS 0 to EFREG 0 at half level:
!   step 0: ACC = MIXS 0 (as INPUTS) x COEF 0 (0x4000 >> 3 = 2048) >> 12
!   step 1: EFREG 0 = ACC >> 8
! and EFREG 0 returns at EFSDL 15 on the right only (EFPAN 0x0F).

        .text
        .global start
start:
        mov.l   L_package, r1
        mov.l   L_wave, r2
        mov.l   L_words, r3
1:      mov.l   @r1+, r0
        mov.l   r0, @r2
        dt      r3
        bf/s    1b
        add     #4, r2

        mov.l   L_aica, r4
        mova    dsp_writes, r0
        mov     r0, r1
2:      mov.l   @r1+, r5
        mov     r5, r0
        cmp/eq  #-1, r0
        bt      3f
        mov.l   @r1+, r6
        add     r4, r5
        bra     2b
        mov.l   r6, @r5

3:      mov.l   L_armrst, r1
        mov     #0, r0
        mov.l   r0, @r1                 ! the ARM7 runs from reset

        mov.l   L_passes, r1
4:      mov.l   @r1, r0
        add     #1, r0
        bra     4b
        mov.l   r0, @r1

        .align  2
L_package:  .long   0x8C100000
L_wave:     .long   0xA0800000
L_words:    .long   0x13000 / 4
L_aica:     .long   0xA0700000
L_armrst:   .long   0xA0702C00
L_passes:   .long   0x8C0F0000

        .align  2
! (register offset, value), ended by -1.
dsp_writes:
        .long   0x3000, 0x4000          ! COEF 0
        .long   0x3404, 0xB000          ! step 0: XSEL, YSEL 1, IRA 32 (MIXS 0)
        .long   0x3408, 0x0002          !         ZERO
        .long   0x3418, 0x1002          ! step 1: EWT to EFREG 0, ZERO, SHIFT 0
        .long   0x2000, 0x0F0F          ! EFREG 0: EFSDL 15, right only
        .long   -1
