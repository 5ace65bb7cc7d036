#pragma once
// A console with the Maple bus mapped at its registers, and helpers to lay
// out descriptor lists in RAM and start them the way a game does.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/maple/bus.h"
#include "engine/sh4/cpu_state.h"
#include "engine/system.h"

namespace korvo::test {

// Uncached guest addresses of the bus registers.
namespace maple_reg {
constexpr uint32_t kDmaAddress = 0xA05F6C04;
constexpr uint32_t kTriggerSelect = 0xA05F6C10;
constexpr uint32_t kDmaEnable = 0xA05F6C14;
constexpr uint32_t kDmaStart = 0xA05F6C18;
constexpr uint32_t kSystemControl = 0xA05F6C80;
constexpr uint32_t kStatus = 0xA05F6C88;
constexpr uint32_t kProtection = 0xA05F6C8C;
constexpr uint32_t kByteOrder = 0xA05F6CE8;
}  // namespace maple_reg

constexpr uint32_t kMapleDoneBit = 1u << 12;  // in ISTNRM
constexpr uint32_t kIstnrm = 0xA05F6900;

// Control word of a normal descriptor.
constexpr uint32_t descriptor(uint32_t port, uint32_t words, bool last) {
    return (last ? 0x80000000u : 0) | port << 16 | words;
}
// A frame header: command, recipient, sender, length.
constexpr uint32_t frame(uint32_t command, uint32_t recipient, uint32_t sender, uint32_t length) {
    return command | recipient << 8 | sender << 16 | length << 24;
}

class MapleConsole {
public:
    MapleConsole() { sys.memory.map_mmio(maple::Bus::kBase, maple::Bus::kEnd, &bus); }

    uint32_t read(uint32_t addr) { return sys.memory.read32(addr); }
    void write(uint32_t addr, uint32_t value) { sys.memory.write32(addr, value); }
    void put_words(uint32_t addr, const std::vector<uint32_t>& words) {
        std::memcpy(sys.memory.main_ram + (addr & 0xFFFFFF), words.data(), words.size() * 4);
    }
    std::vector<uint32_t> words_at(uint32_t addr, size_t count) {
        std::vector<uint32_t> out(count);
        std::memcpy(out.data(), sys.memory.main_ram + (addr & 0xFFFFFF), count * 4);
        return out;
    }
    void advance(uint64_t cycles) {
        sys.ctx.cycles += cycles;
        sys.scheduler.run_until(sys.ctx.cycles);
    }
    // Enables the DMA and starts the list at `list` through the start register.
    void start(uint32_t list) {
        write(maple_reg::kDmaAddress, list);
        write(maple_reg::kDmaEnable, 1);
        write(maple_reg::kDmaStart, 1);
    }
    // Cycles from now to the completion event.
    uint64_t delay() const { return sys.scheduler.deadlines[bus.event] - sys.scheduler.now; }
    bool done_raised() { return (read(kIstnrm) & kMapleDoneBit) != 0; }

    System sys;
    maple::Bus bus{sys.scheduler, sys.holly_intc, sys.memory};
};

}  // namespace korvo::test
