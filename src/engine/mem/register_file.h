#pragma once
// Plain stand-ins for device register blocks without behaviour.

#include <cstdint>
#include <vector>

#include "engine/mem/mmio_handler.h"

namespace korvo::mem {

// A block of registers that remembers what is written.
class RegisterFile final : public MmioHandler {
public:
    RegisterFile(uint32_t base, uint32_t size_bytes) : base(base), words(size_bytes / 4, 0) {}
    uint32_t read(uint32_t addr, uint32_t size) override;
    bool needs_host_fp_mode() const override { return false; }
    void write(uint32_t addr, uint32_t value, uint32_t size) override;

    uint32_t base;
    std::vector<uint32_t> words;
};

// Reads 0 and ignores writes (the cache and TLB array areas).
class NullRegion final : public MmioHandler {
public:
    uint32_t read(uint32_t, uint32_t) override { return 0; }
    bool needs_host_fp_mode() const override { return false; }
    void write(uint32_t, uint32_t, uint32_t) override {}
};

}  // namespace korvo::mem
