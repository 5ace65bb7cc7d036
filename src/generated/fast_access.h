#pragma once
// Guest memory accesses of generated code with the RAM pointer and the masks
// of its tests held in locals of the function: the memory map sets
// Memory::ram and Memory::fast_write before the guest runs, so a function may
// read them once. The accesses served inline and the slow paths are those of
// the shared access sequences (engine/sh4/guest_access.h).

#include <cstdint>
#include <cstring>

#include "engine/memory.h"
#include "engine/sh4/guest_access.h"

namespace korvo::generated {

// An access that passes the test goes to the offset the test computed
// (a & 0xFFFFFF there): a separate AND for the address would shorten the
// way from an address to its load by one operation, but costs two more
// instructions on every access, and translated code is mostly bound by
// the instructions it runs.
[[gnu::always_inline]] inline uint32_t read_ram8(Memory& mem, const uint8_t* ram, uint64_t mask, uint32_t a) {
    if (ram_inline(mask, a, 1)) [[likely]] return ram[ram_offset(mask, a)];
    return mem.read8(a);
}
[[gnu::always_inline]] inline uint32_t read_ram16(Memory& mem, const uint8_t* ram, uint64_t mask, uint32_t a) {
    if (ram_inline(mask, a, 2)) [[likely]] {
        uint16_t value;
        std::memcpy(&value, ram + ram_offset(mask, a), 2);
        return value;
    }
    return mem_read16(mem, a);
}
[[gnu::always_inline]] inline uint32_t read_ram32(Memory& mem, const uint8_t* ram, uint64_t mask, uint32_t a) {
    if (ram_inline(mask, a, 4)) [[likely]] {
        uint32_t value;
        std::memcpy(&value, ram + ram_offset(mask, a), 4);
        return value;
    }
    return mem_read32(mem, a);
}

[[gnu::always_inline]] inline void write_ram8(Memory& mem, uint8_t* ram, uint64_t mask, uint32_t a, uint8_t value) {
    if (ram_inline(mask, a, 1)) [[likely]] {
        ram[ram_offset(mask, a)] = value;
        return;
    }
    mem.write8(a, value);
}
[[gnu::always_inline]] inline void write_ram16(Memory& mem, uint8_t* ram, uint64_t mask, uint32_t a,
                                               uint16_t value) {
    if (ram_inline(mask, a, 2)) [[likely]] {
        std::memcpy(ram + ram_offset(mask, a), &value, 2);
        return;
    }
    mem_write16(mem, a, value);
}
// The slow path keeps the store-queue area of the shared sequence.
[[gnu::always_inline]] inline void write_ram32(Memory& mem, uint8_t* ram, uint64_t mask, uint32_t a,
                                               uint32_t value) {
    if (ram_inline(mask, a, 4)) [[likely]] {
        std::memcpy(ram + ram_offset(mask, a), &value, 4);
        return;
    }
    guest_write32(mem, a, value);
}

// The usual sequences, out of line, for an access whose window failed its
// test: that is rare (a device, a span across the end of RAM, traced
// writes), so each access need not carry a copy of the inline test.
[[gnu::noinline, gnu::cold]] inline uint32_t window_miss_read8(Memory& mem, const uint8_t* ram, uint64_t mask,
                                                               uint32_t a) {
    return read_ram8(mem, ram, mask, a);
}
[[gnu::noinline, gnu::cold]] inline uint32_t window_miss_read16(Memory& mem, const uint8_t* ram, uint64_t mask,
                                                                uint32_t a) {
    return read_ram16(mem, ram, mask, a);
}
[[gnu::noinline, gnu::cold]] inline uint32_t window_miss_read32(Memory& mem, const uint8_t* ram, uint64_t mask,
                                                                uint32_t a) {
    return read_ram32(mem, ram, mask, a);
}
[[gnu::noinline, gnu::cold]] inline void window_miss_write8(Memory& mem, uint8_t* ram, uint64_t mask, uint32_t a,
                                                            uint8_t value) {
    write_ram8(mem, ram, mask, a, value);
}
[[gnu::noinline, gnu::cold]] inline void window_miss_write16(Memory& mem, uint8_t* ram, uint64_t mask, uint32_t a,
                                                             uint16_t value) {
    write_ram16(mem, ram, mask, a, value);
}
[[gnu::noinline, gnu::cold]] inline void window_miss_write32(Memory& mem, uint8_t* ram, uint64_t mask, uint32_t a,
                                                             uint32_t value) {
    write_ram32(mem, ram, mask, a, value);
}

// Accesses inside one of a block's windows, which one test of its whole span
// has found to lie in the RAM block (`p` points into it).
[[gnu::always_inline]] inline uint32_t window_read8(const uint8_t* p) { return *p; }
[[gnu::always_inline]] inline uint32_t window_read16(const uint8_t* p) {
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}
[[gnu::always_inline]] inline uint32_t window_read32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}
[[gnu::always_inline]] inline void window_write8(uint8_t* p, uint8_t value) { *p = value; }
[[gnu::always_inline]] inline void window_write16(uint8_t* p, uint16_t value) { std::memcpy(p, &value, 2); }
[[gnu::always_inline]] inline void window_write32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, 4); }

// A function's stack frame (emitter/stack_frames.h): where the `span` bytes
// from guest address `low` lie in the RAM block, or null when they do not
// all lie there.
[[gnu::always_inline]] inline uint8_t* open_stack_frame(uint8_t* ram, uint64_t mask, uint32_t low, uint32_t span) {
    return ram_inline(mask, low, span) ? ram + ram_offset(mask, low) : nullptr;
}

// True when every byte of [first, end) lies in one 16 MB view of RAM that
// `mask` lets accesses reach, the bounds taken in 64 bits: a span that
// starts outside [0, 2^32), ends before it starts or is too long fails. One
// that passes ends within its view, below 2^32. A loop's test of all its
// accesses through some registers (emitter/loop_windows.h).
[[gnu::always_inline]] inline bool ram_span(uint64_t mask, int64_t first, int64_t end) {
    const uint64_t length = static_cast<uint64_t>(end - first);
    return static_cast<uint64_t>(first) <= 0xFFFFFFFFu && length <= 0x1000000u &&
           ram_offset(mask, static_cast<uint32_t>(first)) + length <= 0x1000000u;
}

// An access that its loop's test found in RAM: the test's span lies in one
// 16 MB view of RAM, so every address in it has the top byte of the span's
// first, and the access goes to `base` + a, with base the host address of
// guest address 0 as that view sees it. No mask stands between an address
// the guest computes and the load (a table lookup, a list walk).
[[gnu::always_inline]] inline uintptr_t ram_view_base(const uint8_t* ram, int64_t first) {
    return reinterpret_cast<uintptr_t>(ram) - (static_cast<uint32_t>(first) & 0xFF000000u);
}
// Whether two addresses that ram_span found in RAM lie in the same view of
// it, so that one base serves both.
[[gnu::always_inline]] inline bool same_ram_view(int64_t a, int64_t b) {
    return ((static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b)) & 0xFF000000u) == 0;
}
[[gnu::always_inline]] inline uint8_t* loop_at(uintptr_t base, uint32_t a) {
    return reinterpret_cast<uint8_t*>(base + a);
}

}  // namespace korvo::generated
