#pragma once
// Guest memory accesses of generated code with the RAM pointer and the keys
// of its tests held in locals of the function: the memory map sets
// Memory::ram and Memory::fast_write before the guest runs, so a function may
// read them once. The accesses served inline and the slow paths are those of
// the shared access sequences (engine/sh4/guest_access.h).

#include <cstdint>
#include <cstring>

#include "engine/memory.h"
#include "engine/sh4/guest_access.h"

namespace korvo::generated {

// The area test, the end test and the test of `ram` folded into one
// comparison. A function computes its key once: kRamKey when the RAM block
// may be used (for reads: Memory::ram set; for writes: Memory::fast_write
// too), kNoRamKey otherwise. ram_offset(key, a) is then a & 0xFFFFFF for an
// address whose area bits are those of main RAM (the 16 MB repeats masked
// off), and a value no access fits below for any other address or for
// kNoRamKey. Together with the test against P4 this accepts exactly the
// addresses of the shared sequences.
constexpr uint32_t kRamKey = 0x0C000000u;
constexpr uint32_t kNoRamKey = 0x80000000u;

[[gnu::always_inline]] inline uint32_t ram_key(const uint8_t* ram, bool allowed = true) {
    return ram && allowed ? kRamKey : kNoRamKey;
}
[[gnu::always_inline]] inline uint32_t ram_offset(uint32_t key, uint32_t a) { return (a & 0x1CFFFFFFu) - key; }

// True when an access of `size` bytes at a is served from the RAM block.
[[gnu::always_inline]] inline bool ram_inline(uint32_t key, uint32_t a, uint32_t size) {
    return ram_offset(key, a) <= 0x1000000u - size && below_p4(a);
}

[[gnu::always_inline]] inline uint32_t read_ram8(Memory& mem, const uint8_t* ram, uint32_t key, uint32_t a) {
    if (ram_inline(key, a, 1)) [[likely]] return ram[ram_offset(key, a)];
    return mem.read8(a);
}
[[gnu::always_inline]] inline uint32_t read_ram16(Memory& mem, const uint8_t* ram, uint32_t key, uint32_t a) {
    if (ram_inline(key, a, 2)) [[likely]] {
        uint16_t value;
        std::memcpy(&value, ram + ram_offset(key, a), 2);
        return value;
    }
    return mem_read16(mem, a);
}
[[gnu::always_inline]] inline uint32_t read_ram32(Memory& mem, const uint8_t* ram, uint32_t key, uint32_t a) {
    if (ram_inline(key, a, 4)) [[likely]] {
        uint32_t value;
        std::memcpy(&value, ram + ram_offset(key, a), 4);
        return value;
    }
    return mem_read32(mem, a);
}

[[gnu::always_inline]] inline void write_ram8(Memory& mem, uint8_t* ram, uint32_t key, uint32_t a, uint8_t value) {
    if (ram_inline(key, a, 1)) [[likely]] {
        ram[ram_offset(key, a)] = value;
        return;
    }
    mem.write8(a, value);
}
[[gnu::always_inline]] inline void write_ram16(Memory& mem, uint8_t* ram, uint32_t key, uint32_t a,
                                               uint16_t value) {
    if (ram_inline(key, a, 2)) [[likely]] {
        std::memcpy(ram + ram_offset(key, a), &value, 2);
        return;
    }
    mem_write16(mem, a, value);
}
// The slow path keeps the store-queue area of the shared sequence.
[[gnu::always_inline]] inline void write_ram32(Memory& mem, uint8_t* ram, uint32_t key, uint32_t a,
                                               uint32_t value) {
    if (ram_inline(key, a, 4)) [[likely]] {
        std::memcpy(ram + ram_offset(key, a), &value, 4);
        return;
    }
    guest_write32(mem, a, value);
}

}  // namespace korvo::generated
