@ A small sound driver of ours for the AICA's ARM7 (ARMv4, ARM state).
@
@ At reset it programs four voices, starts timer A (prescale 6, 34 ticks:
@ an overflow every 2,176 samples) and enables its interrupt as an FIQ of
@ level 1. Each timer FIQ moves to the next voice: it clears the previous
@ voice's key bit and keys the next one on with KYONEX.
@   voice 0, channel 0: PCM16 sine, period 100 samples, loop, left 24 dB down
@   voice 1, channel 1: PCM8 sine, period 50 samples at octave -1, TL 32
@   voice 2, channel 2: ADPCM sine, period 200 samples at octave 1, DISDL 13,
@                       right silent
@   voice 3, channel 3: the PCM16 sine, only through the DSP (effect send 0)
@ The fifth FIQ keys voice 3 off; later FIQs only count.
@
@ Wave RAM: this code at 0, the FIQ count at 0x8000, stacks below 0x9000
@ (FIQ) and 0xA000 (SVC), the sample tables at 0x10000, 0x11000, 0x12000.

        .arm
        .text
        .global _start
_start:
        b       reset                   @ 0x00 reset
        b       .                       @ 0x04 undefined instruction
        b       .                       @ 0x08 software interrupt
        b       .                       @ 0x0C prefetch abort
        b       .                       @ 0x10 data abort
        b       .                       @ 0x14 reserved
        b       .                       @ 0x18 IRQ (no source on this chip)
fiq:                                    @ 0x1C
        mov     r8, #0x00800000         @ the chip's registers
        add     r9, r8, #0x2D00
        ldr     r10, [r9]               @ the latched level
        ldr     r11, =0x8000
        ldr     r12, [r11]
        add     r12, r12, #1
        str     r12, [r11]
        str     r10, [r11, #4]          @ last level seen
        add     r9, r8, #0x2800
        mov     r10, #0x40
        str     r10, [r9, #0xA4]        @ SCIRE: timer A served
        ldr     r10, =TIMER_A
        str     r10, [r9, #0x90]        @ reload timer A
        cmp     r12, #6
        bhs     1f
        stmfd   sp!, {r0-r3}
        ldr     r9, =voice_steps - 16
        add     r9, r9, r12, lsl #4
        ldmia   r9, {r0-r3}
        str     r1, [r8, r0]            @ previous voice: key bit off
        str     r3, [r8, r2]            @ next voice: key on, KYONEX
        ldmfd   sp!, {r0-r3}
1:      add     r9, r8, #0x2D00
        mov     r10, #1
        str     r10, [r9, #4]           @ acknowledge the FIQ
        subs    pc, lr, #4

reset:
        msr     cpsr_c, #0xD1           @ FIQ mode, both interrupts masked
        mov     sp, #0x9000
        msr     cpsr_c, #0xD3           @ back to SVC
        mov     sp, #0xA000
        mov     r0, #0
        ldr     r1, =0x8000
        str     r0, [r1]
        str     r0, [r1, #4]
        mov     r8, #0x00800000
        ldr     r0, =setup
2:      ldmia   r0!, {r1, r2}
        cmn     r1, #1
        beq     3f
        str     r2, [r8, r1]
        b       2b
3:      msr     cpsr_c, #0x93           @ FIQ enabled (IRQ stays masked)
idle:   b       idle

        .equ    TIMER_A, (6 << 8) | (256 - 34)
        .equ    KEY_ON, 0xC000          @ KYONEX | KYONB
        .equ    V0, 0x0201              @ loop, PCM16, SA bits 22-16 = 1
        .equ    V1, 0x0281              @ loop, PCM8
        .equ    V2, 0x0301              @ loop, ADPCM
        .equ    V3, 0x0201

        .ltorg
        .align  2
@ (offset, value) register writes, ended by offset -1.
setup:
        @ channel 0: 0x10000, LEA 100, instant attack, no key scaling,
        @ release 31, DISDL 15 with pan 8 to the left, filter off
        .word   0x0000, V0
        .word   0x0004, 0x0000
        .word   0x0008, 0
        .word   0x000C, 100
        .word   0x0010, 0x001F
        .word   0x0014, 0x3C1F
        .word   0x0018, 0x0000
        .word   0x0024, 0x0F08
        .word   0x0028, 0x0020
        @ channel 1: 0x11000, LEA 50, octave -1, TL 32, centre
        .word   0x0080, V1
        .word   0x0084, 0x1000
        .word   0x008C, 50
        .word   0x0090, 0x001F
        .word   0x0094, 0x3C1F
        .word   0x0098, 0x7800
        .word   0x00A4, 0x0F00
        .word   0x00A8, 0x2020
        @ channel 2: 0x12000, LEA 200, octave 1, DISDL 13, right silent
        .word   0x0100, V2
        .word   0x0104, 0x2000
        .word   0x010C, 200
        .word   0x0110, 0x001F
        .word   0x0114, 0x3C1F
        .word   0x0118, 0x0800
        .word   0x0124, 0x0D1F
        .word   0x0128, 0x0020
        @ channel 3: channel 0's sine, no direct level, send 15 to MIXS 0
        .word   0x0180, V3
        .word   0x0184, 0x0000
        .word   0x018C, 100
        .word   0x0190, 0x001F
        .word   0x0194, 0x3C1F
        .word   0x01A0, 0x00F0
        .word   0x01A4, 0x0000
        .word   0x01A8, 0x0020
        @ master volume 15; timer A, its level 1, its enable
        .word   0x2800, 0x000F
        .word   0x2890, TIMER_A
        .word   0x28A8, 0x0040
        .word   0x289C, 0x0040
        .word   -1, 0

@ Per FIQ n = 1..5: (previous voice's register 0, its value without the
@ key bit, next voice's register 0, its value with the keys executed).
voice_steps:
        .word   0x1F80, 0,  0x0000, KEY_ON | V0
        .word   0x0000, V0, 0x0080, KEY_ON | V1
        .word   0x0080, V1, 0x0100, KEY_ON | V2
        .word   0x0100, V2, 0x0180, KEY_ON | V3
        .word   0x0180, V3, 0x1F80, 0x8000
