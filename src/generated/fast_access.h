#pragma once
// Guest memory accesses of generated code with the RAM pointer held in a
// local of the function: the memory map sets Memory::ram and
// Memory::fast_write before the guest runs, so a function may read them once.
// The tests and the slow paths are those of the shared access sequences
// (engine/sh4/guest_access.h); `ram` is Memory::ram for reads and, for writes,
// Memory::ram when Memory::fast_write is set and null otherwise.

#include <cstdint>
#include <cstring>

#include "engine/memory.h"
#include "engine/sh4/guest_access.h"

namespace korvo::generated {

// True when an access of `size` bytes at a is served from the RAM block.
[[gnu::always_inline]] inline bool ram_inline(const uint8_t* ram, uint32_t a, uint32_t size) {
    return ram && in_area3(a) && below_p4(a) && (a & 0xFFFFFF) <= 0x1000000u - size;
}

[[gnu::always_inline]] inline uint32_t read_ram8(Memory& mem, const uint8_t* ram, uint32_t a) {
    if (ram_inline(ram, a, 1)) [[likely]] return ram[a & 0xFFFFFF];
    return mem.read8(a);
}
[[gnu::always_inline]] inline uint32_t read_ram16(Memory& mem, const uint8_t* ram, uint32_t a) {
    if (ram_inline(ram, a, 2)) [[likely]] {
        uint16_t value;
        std::memcpy(&value, ram + (a & 0xFFFFFF), 2);
        return value;
    }
    return mem_read16(mem, a);
}
[[gnu::always_inline]] inline uint32_t read_ram32(Memory& mem, const uint8_t* ram, uint32_t a) {
    if (ram_inline(ram, a, 4)) [[likely]] {
        uint32_t value;
        std::memcpy(&value, ram + (a & 0xFFFFFF), 4);
        return value;
    }
    return mem_read32(mem, a);
}

[[gnu::always_inline]] inline void write_ram8(Memory& mem, uint8_t* ram, uint32_t a, uint8_t value) {
    if (ram_inline(ram, a, 1)) [[likely]] {
        ram[a & 0xFFFFFF] = value;
        return;
    }
    mem.write8(a, value);
}
[[gnu::always_inline]] inline void write_ram16(Memory& mem, uint8_t* ram, uint32_t a, uint16_t value) {
    if (ram_inline(ram, a, 2)) [[likely]] {
        std::memcpy(ram + (a & 0xFFFFFF), &value, 2);
        return;
    }
    mem_write16(mem, a, value);
}
// The slow path keeps the store-queue area of the shared sequence.
[[gnu::always_inline]] inline void write_ram32(Memory& mem, uint8_t* ram, uint32_t a, uint32_t value) {
    if (ram_inline(ram, a, 4)) [[likely]] {
        std::memcpy(ram + (a & 0xFFFFFF), &value, 4);
        return;
    }
    guest_write32(mem, a, value);
}

}  // namespace korvo::generated
