/*
 * Masks guest addresses to 16 MB and serves them from one byte vector, so 0x8C010000 and
 * 0x0C010000 reach the same bytes. Accesses wider than a byte go through load and store, and the
 * store-queue calls do nothing.
 */
#pragma once
// A flat guest memory for runtime tests: main RAM only, no devices.

#include <cstring>
#include <vector>

#include "engine/memory.h"

namespace korvo::test {

class FlatMemory final : public Memory {
public:
    // The 8 spare bytes keep a 64-bit access at the last address, 0xFFFFFF, inside the vector.
    FlatMemory() : bytes_(0x1000000 + 8, 0) {
        ram = bytes_.data();
        fast_write = true;
    }
    uint8_t read8(uint32_t a) override { return bytes_[a & 0xFFFFFF]; }
    uint16_t read16(uint32_t a) override { return static_cast<uint16_t>(load(a, 2)); }
    uint32_t read32(uint32_t a) override { return static_cast<uint32_t>(load(a, 4)); }
    uint64_t read64(uint32_t a) override { return load(a, 8); }
    void write8(uint32_t a, uint8_t v) override { store(a, v, 1); }
    void write16(uint32_t a, uint16_t v) override { store(a, v, 2); }
    void write32(uint32_t a, uint32_t v) override { store(a, v, 4); }
    void write64(uint32_t a, uint64_t v) override { store(a, v, 8); }
    void sq_write32(uint32_t, uint32_t) override {}
    void sq_flush(uint32_t) override {}

    void put16(uint32_t a, uint16_t v) { store(a, v, 2); }

private:
    // Copies bytes, so unaligned addresses work; the value is in host byte order.
    uint64_t load(uint32_t a, size_t n) {
        uint64_t v = 0;
        std::memcpy(&v, &bytes_[a & 0xFFFFFF], n);
        return v;
    }
    void store(uint32_t a, uint64_t v, size_t n) { std::memcpy(&bytes_[a & 0xFFFFFF], &v, n); }
    std::vector<uint8_t> bytes_;
};

}  // namespace korvo::test
