@ The ARM7 side of the sample program: sets up channel 0 to loop a square
@ wave from wave RAM 0x10000, keys it on, and spins. sample.c carries the
@ assembled words (arm-none-eabi-as, then objcopy -O binary).
        .arm
        .text
start:
        ldr     r0, =0x00800000
        ldr     r2, =0x00802800
        mov     r1, #15
        str     r1, [r2]            @ master volume 15
        mov     r1, #0x60
        str     r1, [r0, #0x28]     @ VOFF, LPOFF, TL 0
        mov     r1, #0xF00
        str     r1, [r0, #0x24]     @ DISDL 15, centre
        mov     r1, #0
        str     r1, [r0, #0x04]     @ SA low
        str     r1, [r0, #0x08]     @ LSA 0
        str     r1, [r0, #0x18]     @ pitch: one sample per output sample
        mov     r1, #64
        str     r1, [r0, #0x0C]     @ LEA 64
        ldr     r1, =0xC201
        str     r1, [r0, #0x00]     @ KYONEX, KYONB, loop, PCM16, SA 0x10000
spin:
        add     r3, r3, #1
        b       spin
        .ltorg
