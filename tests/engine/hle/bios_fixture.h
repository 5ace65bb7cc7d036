#pragma once
// A console with its BIOS booted, and calls through the vector table the way
// a game makes them: read the vector word, find its row, call the row.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/hle/bios.h"
#include "engine/registry.h"
#include "engine/system.h"

namespace korvo::hle::test {

constexpr uint32_t kEntry = 0x8C010000;

struct Regs {
    uint32_t r1 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0;
};

class BiosTest : public ::testing::Test {
protected:
    BiosTest() : bios(std::make_unique<Bios>(sys)) {}

    void SetUp() override { bios->boot(kEntry); }

    // One call through `vector`; returns R0.
    uint32_t call(uint32_t vector, const Regs& regs) { return call_row(sys.memory.read32(vector), regs); }
    // One call of the host row at `row`; returns R0.
    uint32_t call_row(uint32_t row, const Regs& regs) {
        sh4::Context& ctx = sys.ctx;
        ctx.r[1] = regs.r1;
        ctx.r[4] = regs.r4;
        ctx.r[5] = regs.r5;
        ctx.r[6] = regs.r6;
        ctx.r[7] = regs.r7;
        const EntryFn entry = lookup_translated(row, &sys.memory);
        EXPECT_NE(entry, nullptr) << std::hex << "no row at " << row;
        if (entry != nullptr) entry(ctx, sys.memory);
        return ctx.r[0];
    }
    uint32_t gdrom(uint32_t fn, uint32_t r4 = 0, uint32_t r5 = 0) {
        return call(kVectorGdrom, {0, r4, r5, 0, fn});
    }

    // Guest time passes without calls: the scheduler runs as the console's
    // event checks would run it.
    void advance(uint64_t cycles) {
        sys.ctx.cycles += cycles;
        sys.scheduler.run_until(sys.ctx.cycles);
    }

    uint32_t word(uint32_t addr) { return sys.memory.read32(addr); }
    uint8_t byte(uint32_t addr) { return sys.memory.read8(addr); }
    void put_word(uint32_t addr, uint32_t value) { sys.memory.write32(addr, value); }
    std::vector<uint8_t> bytes(uint32_t addr, size_t count) {
        std::vector<uint8_t> out(count);
        for (size_t i = 0; i < count; ++i) out[i] = sys.memory.read8(addr + static_cast<uint32_t>(i));
        return out;
    }
    uint64_t counted(const char* name) const {
        const auto found = bios->call_counts.find(name);
        return found == bios->call_counts.end() ? 0 : found->second;
    }

    System sys;
    std::unique_ptr<Bios> bios;
};

}  // namespace korvo::hle::test
