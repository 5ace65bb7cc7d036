#pragma once
// The sound chip on a console: the System's scheduler, Holly interrupt
// controller and memory map, with the chip's registers mapped.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/aica/aica.h"
#include "engine/system.h"

namespace korvo::aica::test {

class AicaFixture {
public:
    AicaFixture() : aica(sys.scheduler, sys.holly_intc, sys.memory) {
        sys.memory.map_mmio(Aica::kBase, Aica::kEnd, &aica);
        aica.sample_sink = [this](int16_t l, int16_t r) { sunk.emplace_back(l, r); };
    }

    void sh4_write(uint32_t off, uint32_t value, uint32_t size = 2) { aica.write(Aica::kBase + off, value, size); }
    uint32_t sh4_read(uint32_t off, uint32_t size = 2) { return aica.read(Aica::kBase + off, size); }
    void arm_write(uint32_t off, uint32_t value, uint32_t size = 4) { aica.arm_side.write(off, value, size); }
    uint32_t arm_read(uint32_t off, uint32_t size = 4) { return aica.arm_side.read(off, size); }

    // Runs the scheduler through n more sample events.
    void samples(uint64_t n) { sys.scheduler.run_until(sys.scheduler.now + n * Aica::kSamplePeriod); }

    void put32(uint32_t addr, uint32_t value) {
        for (int i = 0; i < 4; ++i) sys.memory.wave_ram[addr + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    System sys;
    Aica aica;
    std::vector<std::pair<int16_t, int16_t>> sunk;
};

}  // namespace korvo::aica::test
