#pragma once
// The interface of every memory-mapped device.

#include <cstdint>

namespace korvo::mem {

class MmioHandler {
public:
    virtual ~MmioHandler() = default;
    // size is 1, 2 or 4; addr is physical (29-bit) for the physical list and
    // the full address for the P4 list.
    virtual uint32_t read(uint32_t addr, uint32_t size) = 0;
    virtual void write(uint32_t addr, uint32_t value, uint32_t size) = 0;
    // 32 bytes at once (a store-queue flush); by default eight word writes.
    virtual void write_block32(uint32_t addr, const uint32_t* words) {
        for (uint32_t i = 0; i < 8; ++i) write(addr + 4 * i, words[i], 4);
    }
    // Whether an access may compute in floating point or call host hooks,
    // and so needs the host's floating-point mode (engine/sh4/host_fp.h). A
    // device that only keeps and tests integers says no: guest code, which
    // polls such registers often, then reaches it without the switch.
    virtual bool needs_host_fp_mode() const { return true; }
};

struct Region {
    uint32_t start;
    uint32_t end;  // exclusive
    MmioHandler* handler;  // not owned; null leaves the range unmapped
    bool host_fp_mode = true;  // the handler's needs_host_fp_mode()
};

}  // namespace korvo::mem
