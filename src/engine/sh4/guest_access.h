#pragma once
// The guest memory access sequences shared by the interpreter and generated
// code: main RAM inline through the memory's public fields, everything else
// through its operations. Both must behave identically, so both use these.

#include <cstdint>
#include <cstring>

#include "engine/memory.h"

namespace korvo {

inline bool in_area3(uint32_t a) { return (a & 0x1C000000u) == 0x0C000000u; }
inline bool below_p4(uint32_t a) { return a < 0xE0000000u; }
inline bool in_store_queue_area(uint32_t a) { return (a & 0xFC000000u) == 0xE0000000u; }

// The area test, the end test, the test against P4 and the test of `ram`
// folded into one comparison. A user computes its mask once: kRamMask
// when the RAM block may be used (for reads: Memory::ram set; for writes:
// Memory::fast_write too), kNoRamMask otherwise. Adding 0x14000000 in 64
// bits turns the area bits 0b011 into 0 and carries into the segment bits,
// which carry on into bit 32 exactly when they were 0b111 (at or above
// 0xE0000000); any other area leaves a non-zero area field. The mask keeps
// bit 32, the area bits and the offset (the 16 MB repeats fall out), so
// ram_offset(mask, a) is a & 0xFFFFFF for an address of main RAM and a
// value past every end limit for any other address. kNoRamMask keeps bits
// 24-32, of which the sum (at least 0x14000000, below 2^33) always has one
// set. It accepts exactly the addresses of the shared sequences, with one
// add, one and and one compare.
constexpr uint64_t kRamMask = 0x11CFFFFFFull;
constexpr uint64_t kNoRamMask = 0x1FF000000ull;

[[gnu::always_inline]] inline uint64_t ram_mask(const uint8_t* ram, bool allowed = true) {
    return ram && allowed ? kRamMask : kNoRamMask;
}
[[gnu::always_inline]] inline uint64_t ram_offset(uint64_t mask, uint32_t a) {
    return (uint64_t{a} + 0x14000000u) & mask;
}

// True when an access of `size` bytes at a is served from the RAM block.
[[gnu::always_inline]] inline bool ram_inline(uint64_t mask, uint32_t a, uint32_t size) {
    return ram_offset(mask, a) <= 0x1000000u - size;
}

// Out-of-line slow paths: one call of the memory operation each.
uint16_t mem_read16(Memory& mem, uint32_t a);
uint32_t mem_read32(Memory& mem, uint32_t a);
void mem_write16(Memory& mem, uint32_t a, uint16_t value);
void mem_write32(Memory& mem, uint32_t a, uint32_t value);

[[gnu::always_inline]] inline uint8_t guest_read8(Memory& mem, uint32_t a) {
    if (mem.ram && in_area3(a) && below_p4(a)) return mem.ram[a & 0xFFFFFF];
    return mem.read8(a);
}

[[gnu::always_inline]] inline uint16_t guest_read16(Memory& mem, uint32_t a) {
    if (mem.ram && in_area3(a) && below_p4(a) && (a & 0xFFFFFF) != 0xFFFFFF) {
        uint16_t value;
        std::memcpy(&value, mem.ram + (a & 0xFFFFFF), 2);
        return value;
    }
    return mem_read16(mem, a);
}

[[gnu::always_inline]] inline uint32_t guest_read32(Memory& mem, uint32_t a) {
    if (mem.ram && in_area3(a) && below_p4(a) && (a & 0xFFFFFF) < 0xFFFFFD) {
        uint32_t value;
        std::memcpy(&value, mem.ram + (a & 0xFFFFFF), 4);
        return value;
    }
    return mem_read32(mem, a);
}

[[gnu::always_inline]] inline void guest_write8(Memory& mem, uint32_t a, uint8_t value) {
    if (mem.fast_write && in_area3(a) && below_p4(a)) {
        mem.ram[a & 0xFFFFFF] = value;
        return;
    }
    mem.write8(a, value);
}

[[gnu::always_inline]] inline void guest_write16(Memory& mem, uint32_t a, uint16_t value) {
    if (mem.fast_write && in_area3(a) && below_p4(a) && (a & 0xFFFFFF) != 0xFFFFFF) {
        std::memcpy(mem.ram + (a & 0xFFFFFF), &value, 2);
        return;
    }
    mem_write16(mem, a, value);
}

[[gnu::always_inline]] inline void guest_write32(Memory& mem, uint32_t a, uint32_t value) {
    if (mem.fast_write && in_area3(a) && below_p4(a) && (a & 0xFFFFFF) < 0xFFFFFD) {
        std::memcpy(mem.ram + (a & 0xFFFFFF), &value, 4);
        return;
    }
    if (mem.store_queue && in_store_queue_area(a)) {
        mem.store_queue[(a & 0x3C) / 4] = value;
        return;
    }
    mem_write32(mem, a, value);
}

// FMOV with SZ set: the word at a pairs with the even register (high half).
inline uint64_t guest_read_pair(Memory& mem, uint32_t a) {
    const uint64_t first = guest_read32(mem, a);
    return first << 32 | guest_read32(mem, a + 4);
}

inline void guest_write_pair(Memory& mem, uint32_t a, uint64_t value) {
    guest_write32(mem, a, static_cast<uint32_t>(value >> 32));
    guest_write32(mem, a + 4, static_cast<uint32_t>(value));
}

}  // namespace korvo
