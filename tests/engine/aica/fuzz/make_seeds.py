#!/usr/bin/env python3
"""Seeds of the sound chip fuzzers, written from the chip's register map and
the ARM7's instruction set: OUT/aica holds register, wave RAM and DSP
writes with a small ARM7 program in the aica fuzzer's input form, OUT/arm7
the ARM7 program alone in the arm7 fuzzer's input form."""
import os
import struct
import sys

# A small ARM7 program: vectors, an FIQ handler that acknowledges the
# interrupt, and a loop that writes a channel register, reads the interrupt
# registers, uses the stack, multiplies and calls SWI.
PROGRAM = [
    0xEA00000E,  # 00 b 0x40
    0xEAFFFFFE,  # 04 b .                 undefined instruction
    0xE1B0F00E,  # 08 movs pc, lr         SWI
    0xE25EF004,  # 0C subs pc, lr, #4     prefetch abort
    0xE25EF008,  # 10 subs pc, lr, #8     data abort
    0xEAFFFFFE,  # 14 b .
    0xE25EF004,  # 18 subs pc, lr, #4     IRQ
    0xE3A08880,  # 1C mov r8, #0x800000   FIQ: the chip's registers
    0xE2888C2D,  # 20 add r8, r8, #0x2D00
    0xE3A09001,  # 24 mov r9, #1
    0xE5889004,  # 28 str r9, [r8, #4]    acknowledge
    0xE25EF004,  # 2C subs pc, lr, #4
    0xE1A00000, 0xE1A00000, 0xE1A00000, 0xE1A00000,  # 30 nop
    0xE3A0D801,  # 40 mov sp, #0x10000
    0xE321F013,  # 44 msr cpsr_c, #0x13   supervisor, interrupts on
    0xE3A00880,  # 48 mov r0, #0x800000
    0xE3A01000,  # 4C mov r1, #0
    0xE2811001,  # 50 add r1, r1, #1
    0xE5801004,  # 54 str r1, [r0, #4]    channel 0 start address
    0xE2802C2C,  # 58 add r2, r0, #0x2C00
    0xE5923100,  # 5C ldr r3, [r2, #0x100]
    0xE92D000F,  # 60 stmdb sp!, {r0-r3}
    0xE0040191,  # 64 mul r4, r1, r1
    0xE8BD000F,  # 68 ldmia sp!, {r0-r3}
    0xEF000000,  # 6C swi 0
    0xE3510040,  # 70 cmp r1, #64
    0x1AFFFFF5,  # 74 bne 0x50
    0xEAFFFFFE,  # 78 b .
]
CODE = b''.join(struct.pack('<I', w) for w in PROGRAM)

REG16, REG8, REG32, READ, ARM_WRITE, ARM_READ, WAVE, RESET, KEY_ON, STEP = range(10)


def op(kind, address, value):
    return bytes([kind]) + struct.pack('<I', address)[:3] + struct.pack('<H', value & 0xFFFF)


def channel(c, offset):
    return c * 0x80 + offset


def play_channel(c, start, pcm_format):
    """Start address, loop, envelope, pitch, level and pan, then key-on."""
    return (op(REG16, channel(c, 0x04), start) + op(REG16, channel(c, 0x08), 0) +
            op(REG16, channel(c, 0x0C), 0x200) + op(REG16, channel(c, 0x10), 0x001F) +
            op(REG16, channel(c, 0x14), 0x0000) + op(REG16, channel(c, 0x18), 0x0400 * c) +
            op(REG16, channel(c, 0x24), 0x0F00 | c * 3) + op(REG16, channel(c, 0x28), 0x0010) +
            op(KEY_ON, c, pcm_format << 7 | 0x0200))


def aica_seeds():
    wave = b''.join(op(WAVE, 0x1000 + 2 * i, (i * 997) & 0xFFFF) for i in range(64))
    steps = op(STEP, 0, 255) * 8
    seeds = {}
    seeds['channels'] = bytes([0]) + wave + op(REG16, 0x2800, 0x000F) + play_channel(0, 0x1000, 0) + \
        play_channel(1, 0x1000, 1) + play_channel(2, 0x1000, 2) + steps + op(READ | 1 << 6, channel(0, 0x10), 0)
    seeds['timers-interrupts'] = bytes([0]) + op(REG16, 0x2890, 0x0700) + op(REG16, 0x289C, 0x07FF) + \
        op(REG16, 0x28B4, 0x0040) + op(REG16, 0x2898, 0x00FF) + steps + op(READ | 1 << 6, 0x28A0, 0) + \
        op(REG16, 0x28A4, 0x07FF) + op(ARM_WRITE | 2 << 6, 0x2D04, 1) + op(ARM_READ | 2 << 6, 0x2D00, 0)
    dsp = b''.join(op(REG16, 0x3000 + 4 * i, 0x0100 * i) for i in range(8))
    dsp += b''.join(op(REG32, 0x3400 + 4 * i, (0x1234 * i) & 0xFFFF) for i in range(32))
    seeds['dsp'] = bytes([0]) + dsp + op(REG16, channel(0, 0x20), 0x00F0) + play_channel(0, 0x1000, 0) + steps
    seeds['arm7-program'] = bytes([len(PROGRAM)]) + op(REG16, 0x2800, 0x000F) + steps + \
        op(RESET, 0, 1) + op(RESET, 0, 0) + steps + CODE
    return seeds


def arm7_seeds():
    # start, FIQ pattern, FIQ levels (2 bytes), then code
    return {'program': bytes([0, 0x00, 0, 0]) + CODE,
            'program-fiq': bytes([0x80, 0x55, 0x21, 0x43]) + CODE,
            'program-at-end': bytes([1 | 4 << 1, 0xF0, 0xFF, 0xFF]) + CODE}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    out = sys.argv[1]
    for name, data in aica_seeds().items():
        write(os.path.join(out, 'aica', name), data)
    for name, data in arm7_seeds().items():
        write(os.path.join(out, 'arm7', name), data)


if __name__ == '__main__':
    main()
