#pragma once
// The guest memory interface every translated function receives. The three
// public fields let generated code reach main RAM and the store queues
// inline; everything else goes through the virtual operations.

#include <cstddef>
#include <cstdint>

namespace korvo {

class Memory {
public:
    virtual ~Memory() = default;
    virtual uint8_t read8(uint32_t addr) = 0;
    virtual uint16_t read16(uint32_t addr) = 0;
    virtual uint32_t read32(uint32_t addr) = 0;
    virtual uint64_t read64(uint32_t addr) = 0;
    virtual void write8(uint32_t addr, uint8_t value) = 0;
    virtual void write16(uint32_t addr, uint16_t value) = 0;
    virtual void write32(uint32_t addr, uint32_t value) = 0;
    virtual void write64(uint32_t addr, uint64_t value) = 0;
    virtual void sq_write32(uint32_t addr, uint32_t value) = 0;
    virtual void sq_flush(uint32_t addr) = 0;

    uint8_t* ram = nullptr;           // 16 MB main RAM; null disables inline access
    bool fast_write = false;          // inline writes into `ram` are allowed
    uint32_t* store_queue = nullptr;  // 16 words; null routes SQ writes via write32
};

// The inline main-RAM test shared by generated code and the registry's code
// check: keeps a 1-, 2- or 4-byte access inside the 16 MB buffer.
constexpr bool is_inline_ram(uint32_t addr, uint32_t size) {
    return addr <= 0xDFFFFFFFu && (addr & 0x1C000000u) == 0x0C000000u &&
           (addr & 0xFFFFFFu) <= 0x1000000u - size;
}

constexpr uint32_t kPhysMask = 0x1FFFFFFF;

}  // namespace korvo
