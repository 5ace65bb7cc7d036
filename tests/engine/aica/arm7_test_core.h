#pragma once
// A core on a test bus, released from reset, with helpers that run single
// instructions through the real run loop and report their cost.

#include <cstdint>
#include <vector>

#include "engine/aica/arm7.h"
#include "engine/aica/arm7_test_bus.h"

namespace korvo::aica::test {

struct TestCore {
    static constexpr uint32_t kCode = 0x1000;

    TestCore() {
        cpu.reset();
        cpu.set_running(true);
        cpu.pc = kCode;
    }

    // Places `word` at pc and runs it alone; returns the cycles it cost.
    int32_t exec(uint32_t word) {
        bus.put32(cpu.pc & 0x1FFFFC, word);
        return run_one();
    }
    // Runs the instruction already at pc (or the FIQ handler's first one).
    int32_t run_one() {
        cpu.cycle_budget = 0;
        cpu.run(1);
        return cpu.cycle_budget + 1;
    }
    // Enters `mode` the way an exception return would, keeping the flags.
    void enter_mode(uint32_t mode) {
        cpu.pack_cpsr();
        const uint32_t flags = cpu.cpsr & 0xF00000C0;
        cpu.switch_mode(mode, true);
        cpu.cpsr = flags | mode;
        cpu.unpack_cpsr();
    }
    void set_flags(bool n, bool z, bool c, bool v) {
        cpu.n = n;
        cpu.z = z;
        cpu.c = c;
        cpu.v = v;
    }

    TestBus bus;
    Arm7 cpu{&bus};
};

}  // namespace korvo::aica::test
